#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"

class IKvNode;
class KvBinaryReader;
class KvBinaryWriter;
class KvGeometryObject;
class KvNode;
struct KvQuaternion;
struct KvVector3;

// What the map loading, the game objects and the save games ask of a model's node tree. None of
// it draws; a node that is not a scene node (null among them) has nothing to walk.
namespace OruNodeServices {

// Bytes of one animated node's record in a saved game.
inline constexpr uint32_t kAnimationStateSize = 57;

// The longest of the tree's animations, starting from `length`; an animation that loops or
// swings never ends and gives the largest float.
void GetTreeAnimationLength(IKvNode* node, float& length);
// Every animated node of the tree, the node first and then its sub-nodes in order: position,
// rotation rows, the animation's end and rate, and its playing flag.
void WriteAnimationState(KvBinaryWriter& out, IKvNode* node);
// Reads back what WriteAnimationState wrote. A stream that falls short, or a record of values that
// are no numbers or end before the animation starts, is damaged: the node and the offset are
// logged, the node and those after it keep their state, the reader fails and false is returned.
bool ReadAnimationState(KvBinaryReader& in, IKvNode* node);
// The first named point of the tree whose name holds `name` (case-sensitive), and the node it
// hangs under; sub-nodes are searched only with `recurse`.
bool FindNamedPoint(IKvNode* node, const KvString& name, KvString& foundName, KvVector3& position,
                    KvQuaternion& orientation, IKvNode*& owner, bool recurse);
// The nodes of the tree (the node itself first, then its sub-nodes in order) that hold a light
// whose name holds `text` (case-sensitive), each once, appended.
void CollectLightNodes(IKvNode* node, const KvString& text, std::vector<IKvNode*>& out);
// The node's first drawable child: the model it shows.
KvGeometryObject* GetNodeModel(IKvNode* node);

} // namespace OruNodeServices
