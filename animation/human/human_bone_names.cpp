/*
 * Maps a human bone id to its skeleton node name. Entries are looked up by position, so their
 * order must match the ids, and slot 0 stays blank for "no bone".
 */
#include "animation/human/human_bone_names.h"

const KvString HumanBoneNames[kHumanBoneIdCount] = {
    KvString(""),         KvString("SpineRoot01"), KvString("SpineLow"), KvString("SpineMid"),
    KvString("SpineTop"), KvString("Neck2"),       KvString("Neck"),     KvString("Head"),
    KvString("RBicep"),   KvString("RForearm"),    KvString("RHand"),    KvString("LBicep"),
    KvString("LForearm"), KvString("LHand"),       KvString("RThigh"),   KvString("RCalf"),
    KvString("RFoot"),    KvString("RToe"),        KvString("LThigh"),   KvString("LCalf"),
    KvString("LFoot"),    KvString("LToe")};
