#pragma once

class OruGameMgr;

// The one place that fills the managers' global pointers and the providers' interfaces, from
// the managers the game manager owns. A manager that is not there leaves its pointer empty and
// its interface on the default.
void OruWireManagers(OruGameMgr& game);
// Empties every pointer this wiring filled and puts every interface back on its default, before
// the managers go. The message manager's and the object factory's stay until those two go last,
// so the managers going before them can still unregister; their destructors empty them.
void OruUnwireManagers();

// The settings the options give the world scene's drawing, once the options are read.
void OruApplyWorldSceneOptions();
