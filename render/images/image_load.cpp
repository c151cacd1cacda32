/*
 * Loads an image by name from a .bmp, .tga or .kvb file, using the .kvb as a converted copy of the
 * picture. Load prefers the copy unless the picture is newer; otherwise it converts the picture,
 * writes a new copy beside it and adds that to the current mod. ReadKvbFile and SaveKvb both work
 * on mFileName, so Load sets it before calling either.
 */
#include <fstream>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/mods/mods_system.h"
#include "platform/files/path.h"
#include "render/images/bmp_image.h"
#include "render/images/image.h"
#include "render/images/tga_image.h"

bool KvImage::ReadKvbFile() {
    KvMappedFile file;
    const uint8_t* view = file.Open(mFileName.Chars(), false);
    // A std::string must not be built from a null pointer, hence the fallback.
    const std::string source(mFileName.Chars() ? mFileName.Chars() : "");
    KvBinaryReader in(view, view ? file.GetSize() : 0, source);
    // When the file cannot be opened, Read is not called and the image's contents stay as they
    // were.
    if (!view || !Read(in)) {
        KvLog("Cannot read ", mFileName);
        return false;
    }
    return true;
}

bool KvImage::SaveKvb() {
    if (mFileName.IsEmpty()) {
        return false;
    }
    std::ofstream out(PlatHostPath(mFileName.Chars()), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    KvBinaryWriter bytes;
    Write(bytes);
    out.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
    return static_cast<bool>(out);
}

bool KvImage::Load(const KvFileName& name, bool refresh) {
    const KvString extension = name.GetExtension();
    const bool isBmp = extension == "bmp";
    const bool isTga = extension == "tga";
    const bool isKvb = extension == "kvb";
    if (!isBmp && !isTga && !isKvb) {
        return false;
    }
    KvFileName source(name);
    source.Find();
    const bool found = source.IsFound();
    const bool sourceExists = found && source.Exists();

    KvFileName cache(name);
    cache.SetExtension(KvString("kvb"));
    // A .kvb named without refresh keeps this value, so its given path is read without being
    // looked up.
    bool useCache = true;
    if (refresh || !isKvb) {
        // A ".kvb" is its own cache: asking for it again would search and report it twice.
        if (isKvb) {
            cache = source;
        } else {
            cache.Find();
        }
        useCache = cache.Exists();
    }
    // Ages are compared only if the picture exists, so a copy whose picture is gone still loads.
    if (useCache && sourceExists && cache.IsOlderThan(source)) {
        useCache = false;
    }
    if (useCache) {
        mFileName = cache;
        const bool read = ReadKvbFile();
        if (refresh) {
            if (KvFileData* files = GetFileData()) {
                files->CloseByName(name.GetFileName());
            }
        }
        return read;
    }
    if (!found) {
        KvLog("Unable to find ", name, " anywhere.");
        return false;
    }

    KvMappedFile file;
    const uint8_t* view = file.Open(source.Chars(), false);
    const std::string sourceText(source.Chars());
    KvBinaryReader in(view, view ? file.GetSize() : 0, sourceText);
    if (isBmp) {
        KvBmpImage bmp;
        if (bmp.Read(in) != KvBmpImage::kBmpOk) {
            KvLog("Cannot read ", name, " as a .KVBMP file");
            return false;
        }
        FromBmp(bmp, 0);
    } else if (isTga) {
        KvTgaImage tga;
        if (!tga.Read(in)) {
            KvLog("Cannot read ", name);
            return false;
        }
        FromTga(tga, 2);
    } else {
        // A KVB found only by refreshing is read where it was found.
        mFileName = source;
        if (!Read(in)) {
            KvLog("Cannot read ", name);
            return false;
        }
        return true;
    }
    // The view points into the mapping and must not be used after this.
    file.Close();

    // The converted copy goes beside the picture, so the next load reads it directly.
    KvFileName output(source);
    // The copy may have been found in another folder, so only its file name is taken.
    output.SetFileName(cache.GetFileName());
    mFileName = output;
    // The result is not used: the image counts as loaded even where no copy can be written.
    SaveKvb();
    if (KvModsSystem* mods = GetModsSystem()) {
        KvString folder = output.GetDrive() + output.GetDirectory();
        // The folder is passed on without its final backslash, as in "c:\data\textures".
        if (folder.EndsWith("\\")) {
            folder = folder.Left(folder.Length() - 1);
        }
        mods->AddFileToCurrentMod(output.GetFileName(), folder);
    }
    return true;
}
