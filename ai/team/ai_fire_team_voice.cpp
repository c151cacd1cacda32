/*
 * Turns requests for spoken lines and team events into game messages. Say sends a plain line to
 * the speaker's side, SayChatter sends an offset line unless the speaker is too far from the
 * followed soldier, and PostTeamEvent sends a code with the indices of the first member. Each
 * notes the request before any check, so the noted lists hold what was asked for, not what was
 * sent. A refused request is dropped, not queued. Messages leave through AIVoicePost, which also
 * gives up the caller's reference.
 */
#include "ai/core/oru_ai_mgr.h"
#include "ai/team/ai_fire_team.h"
#include "ai/team/ai_platoon.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr float kAIVoiceTeamInterval = 2.0f;
// The square of 30, compared with a squared distance to spare the root.
constexpr float kAIVoiceChatterRangeSquared = 900.0f;
// Keeps chatter apart from plain lines under one message id: 18 becomes 1018.
constexpr int32_t kAIVoiceChatterOffset = 1000;
constexpr uint8_t kAIVoiceServerGroup = 1;
constexpr int32_t kAILineShotAt = 44;
constexpr int32_t kAIEventCaptiveShot = 18;
constexpr int32_t kAIEventShotAt = 19;

float AIVoiceNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

IOruSimController* AIVoiceFind(int32_t objectId) {
    return AIFindController(objectId);
}

// A missing controller or human counts as having no chatter, which Say treats as quiet.
bool AIVoiceHasChatter(IOruSimController* c) {
    ISimHuman* human = c ? c->GetHuman() : nullptr;
    return human && human->HasChatter();
}

// The controller must not be null; Say calls this only after finding a company through it.
uint64_t AIVoiceSide(IOruSimController* c) {
    return gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(c->GetCompanyIndex(), 1) : 0;
}

// Consumes the caller's reference even when there is no manager to post to, so the message must
// not be touched afterwards.
void AIVoicePost(KvGameMessage* message) {
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kAIVoiceServerGroup, message, 0);
    }
    message->RemoveRef();
}

} // namespace

void AIFireTeam::NoteAsked(std::vector<int32_t>& asked, int32_t value) {
    // Drops the oldest entry first, so the list never grows past kAskedKept through this call.
    if (asked.size() >= kAskedKept) {
        asked.erase(asked.begin());
    }
    asked.push_back(value);
}

bool AIFireTeam::Say(int32_t line, int32_t speaker, float delay) {
    NoteAsked(mLinesSaid, line);
    AICompany* company = nullptr;
    bool quiet = false;
    int32_t addressee = -1;
    uint64_t recipients = 0;
    IOruSimController* first = mMembers.empty() ? nullptr : mMembers[0]->GetHuman();
    if (speaker == -1) {
        const float now = AIVoiceNow();
        // Only lines for the team as a whole (speaker -1) are spaced out; a named speaker neither
        // waits nor resets the time.
        if (now - mLastVoiceTime < kAIVoiceTeamInterval) {
            return false;
        }
        // Stamped before the remaining checks, so a line refused further down still uses up the
        // interval: after one at 10.0, a request at 11.5 is refused and one at 12.0 passes.
        mLastVoiceTime = now;
        company = first && gOruAIMgr ? gOruAIMgr->GetCompanyAI(first->GetCompanyIndex()) : nullptr;
        if (!company) {
            return false;
        }
        quiet = !AIVoiceHasChatter(first);
        // A company was found through the first member, so the list cannot be empty here.
        addressee = mMembers[0]->mHumanObjectId;
        recipients = AIVoiceSide(first);
        // Without a leader the message goes out with speaker -1.
        if (mLeader && mLeader->GetHuman()) {
            speaker = mLeader->mHumanObjectId;
        }
    } else {
        IOruSimController* who = AIVoiceFind(speaker);
        company = who && gOruAIMgr ? gOruAIMgr->GetCompanyAI(who->GetCompanyIndex()) : nullptr;
        if (!company) {
            return false;
        }
        // Quietness is judged by the team's first member even when someone else speaks; an empty
        // team is never quiet.
        quiet = !mMembers.empty() && !AIVoiceHasChatter(first);
        addressee = speaker;
        recipients = AIVoiceSide(who);
    }
    // A lone soldier has nobody to talk to; non-combatants chatter all the same.
    if (quiet && company->CountLivingSoldiers() < 2) {
        return false;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_VoiceEvent);
    // Receivers read these by position: speaker, line, delay, addressee, then a random roll.
    message->AddInt(speaker);
    message->AddInt(line);
    message->AddFloat(delay);
    message->AddInt(addressee);
    message->AddInt(GetGlobalRandom().RangeInt(0, 100));
    message->SetRecipients(recipients);
    AIVoicePost(message);
    return true;
}

void AIFireTeam::SayChatter(int32_t line, int32_t speaker, float delay) {
    NoteAsked(mLinesSaid, line + kAIVoiceChatterOffset);
    if (!mChatter) {
        return;
    }
    IOruSimController* who = nullptr;
    if (speaker == -1) {
        who = mLeader ? mLeader->GetHuman() : nullptr;
        speaker = who ? mLeader->mHumanObjectId : -1;
    } else {
        who = AIVoiceFind(speaker);
    }
    if (!who || !who->IsHuman() || who->IsDead()) {
        return;
    }
    // With nobody followed by the camera there is no distance limit.
    if (IOruSimController* observed = gIOruSimulationMgr->GetCameraFollowed()) {
        const KvVector3 d = who->GetSightPoint() - observed->GetSightPoint();
        // Exactly 30 units away is already too far, and the negated test also turns away a
        // distance that is not a number.
        if (!(KvVector3::Dot(d, d) < kAIVoiceChatterRangeSquared)) {
            return;
        }
    }
    ISimHuman* human = who->GetHuman();
    KvGameMessage* message = KvGameMessage::Create(kMsgID_VoiceEvent);
    message->AddInt(speaker);
    message->AddInt(line + kAIVoiceChatterOffset);
    message->AddFloat(delay);
    message->AddInt(human ? human->GetVoiceByte() : 0);
    message->AddInt(GetGlobalRandom().RangeInt(0, 100));
    message->SetRecipientsMode1(kAIVoiceServerGroup);
    AIVoicePost(message);
}

void AIFireTeam::PostTeamEvent(int32_t code) {
    NoteAsked(mTeamEvents, code);
    // The first member stands for the team, so an empty team notes the event but sends nothing.
    IOruSimController* first = mMembers.empty() ? nullptr : mMembers[0]->GetHuman();
    ISimHuman* human = first ? first->GetHuman() : nullptr;
    if (!human) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_TeamEvent);
    message->AddInt(first->GetCompanyIndex());
    message->AddInt(human->GetPlatoonIndex());
    message->AddInt(human->GetTeamIndex());
    message->AddInt(code);
    message->SetRecipientsMode0(kAIVoiceServerGroup);
    AIVoicePost(message);
}

void AIFireTeam::OnMemberShot(AISoldier* member) {
    (void)member;
    PostTeamEvent(kAIEventCaptiveShot);
}

void AIFireTeam::OnMemberShotAt(AISoldier* member) {
    (void)member;
    // Say may refuse the line, for instance within the 2 second interval; the event below is
    // posted regardless.
    Say(kAILineShotAt, -1, GetGlobalRandom().RangeFloat(1.0f, 2.0f));
    PostTeamEvent(kAIEventShotAt);
}
