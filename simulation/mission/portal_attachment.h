#pragma once

class KvSimController;
class KvSimPortal;
struct KvVector3;

// Puts a map object that stands in a doorway or window into the controller list of every portal
// of its room whose opening it touches, so the room graph hears the door or pane there.
void AttachToNearbyPortals(KvSimController& controller);
// The point of the portal's opening nearest to `point`: the point dropped onto the portal's
// plane, kept within the opening's bounds.
KvVector3 NearestPointOfOpening(const KvSimPortal& portal, const KvVector3& point);
