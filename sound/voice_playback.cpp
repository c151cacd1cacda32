/*
 * Turns a voice event message into a spoken line. The message's parameters are checked first, then
 * its sender, then its line number, and an event that passes is noted in mVoiceLines before the
 * tests for audibility and mission, so the note is there even when nothing is heard. After that a
 * file is looked up in mVoiceBanks, which BuildVoiceBanks must have made, and played from the
 * speaker or flat.
 */
#include <cmath>
#include <new>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "sound/sound_mgr.h"

void OruSoundMgr::BuildVoiceBanks() {
    // The nothrow allocation can leave mVoiceBanks null, which HandleVoiceEvent takes as nothing
    // to play.
    if (!mVoiceBanks) {
        mVoiceBanks.reset(new (std::nothrow) VoiceBanks());
    }
    VoiceBanksRegisterCommand();
}

void OruSoundMgr::HandleVoiceEvent(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvInt, kClassId_KvInt, kClassId_KvFloat, kClassId_KvInt, kClassId_KvInt},
                     "OruSoundMgr::HandleVoiceEvent")) {
        return;
    }
    const int32_t speakerId = message->GetParam(0)->GetInt();
    int32_t line = message->GetParam(1)->GetInt();
    float delay = message->GetParam(2)->GetFloat();
    const int32_t variant = message->GetParam(4)->GetInt();
    KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(speakerId) : nullptr;
    // A sender other than KvGroupOwner(1) may speak just for an object it owns; with no object
    // found, its message is refused.
    if (message->IsFromNetwork() && message->GetSender() != KvGroupOwner(1)) {
        if (!object || object->GetOwner() != message->GetSender()) {
            KvLog("OruSoundMgr::HandleVoiceEvent: line ", line, " from system ID ",
                  static_cast<int32_t>(message->GetSender()), " refused, it neither owns speaker ", speakerId,
                  " nor serves");
            return;
        }
    }
    // Radio lines share the parameter with the plain ones, shifted up by kRadioLineBase. Taking
    // the base off lets one range check serve both.
    const bool radio = line >= kRadioLineBase;
    if (radio) {
        line -= kRadioLineBase;
    }
    if (line < 0 || line >= VoiceBanks::kSquadLines) {
        KvLog("OruSoundMgr::HandleVoiceEvent: line ", message->GetParam(1)->GetInt(), " of speaker ",
              speakerId, " is in no voice table; nothing played");
        return;
    }
    // A NaN would pass the test for a negative delay, so it needs the check of its own.
    if (!std::isfinite(delay) || delay < 0.0f) {
        delay = 0.0f;
    }
    if (mVoiceLines.size() >= kVoiceLinesKept) {
        mVoiceLines.erase(mVoiceLines.begin());
    }
    mVoiceLines.push_back({speakerId, line, radio, delay, variant});
    if (!IsCategoryAudible(kCategoryVoice) || !mVoiceBanks || !KvIsInMission()) {
        return;
    }
    // With speaker -1 there is no soldier to ask, so type 1 stands, and a radio line ends further
    // down for want of a speaker.
    int32_t voiceType = 1;
    IOruSimController* controller = nullptr;
    ISimHuman* speaker = nullptr;
    if (speakerId != -1) {
        controller = object ? object->AsSimController() : nullptr;
        speaker = controller && controller->IsHuman() ? controller->GetHuman() : nullptr;
        if (!speaker) {
            return;
        }
        voiceType = speaker->GetVoiceSet();
        // While hushed, voice types 0, 1 and 2 become 3, 4 and 5; higher types stay as they are.
        if (voiceType < 3 && VoiceBanksIsHushed()) {
            voiceType += 3;
        }
    }
    uint8_t flat = 1;
    const char* file = mVoiceBanks->GetLine(line, voiceType, flat, variant);
    if (!file) {
        return;
    }
    if (radio) {
        // A wound or a death cuts into whatever the soldier was saying.
        const bool urgent = line == VoiceBanks::kWoundedLine || line == VoiceBanks::kKilledLine;
        if (!speaker || (!urgent && (speaker->IsVoicePlaying() || controller->IsDead()))) {
            return;
        }
    }
    OruSoundObject* sound = AddSound(radio ? m3DSounds : m2DSounds, radio, flat == 0);
    if (!sound) {
        return;
    }
    sound->Load(file, 0.0f);
    sound->SetVoice(true, speakerId);
    if (radio) {
        speaker->SetVoiceSound(sound);
    } else if (!flat && speaker) {
        sound->SetPosition(speaker->GetEyePoint(), kSoundRoomNotLookedUp);
    } else {
        sound->SetScale(0.6f, true);
    }
    sound->Play(0, 0, delay);
}
