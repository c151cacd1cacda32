#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "ui/controls/text_box.h"

// A text box (UI type 8) whose text breaks where its author says: "{br}" ends a line, "{p}" a
// paragraph (a blank line follows). Each piece between tags wraps on its own; the box keeps the
// laid-out lines and draws and scrolls them a line at a time.
class UIParagraphBox : public UITextBox {
public:
    void Draw() override;
    void SetText(const KvWString& text) override;
    void UpdateScrollButtons(KvComponent* up, KvComponent* down) override;
    // Aligned in the block of all the lines, not of the last piece alone.
    void PositionLine(const KvWString& line) override;

    const std::vector<KvWString>& GetLines() const { return mLines; }

private:
    void BuildLines();
    // The piece wrapped by the box's layout, its lines appended.
    void AppendWrapped(const KvWString& piece);
    void DrawLines();
    int32_t VisibleLines() const { return GetHeight() / GetLineHeight(); }

    std::vector<KvWString> mLines;
};
