#pragma once

class OruGameMgr;

// The one place that fills the managers' global pointers and the providers' interfaces, from
// the managers the game manager owns. A manager that is not there leaves its pointer empty and
// its interface on the default.
void OruWireManagers(OruGameMgr& game);
// Empties every pointer this wiring filled and puts every interface back on its default, before
// the managers go.
void OruUnwireManagers();
