#pragma once

namespace quillmere {

// Picks how the window draws the web view (see chooseSceneGraph) and tells Qt, before the first view exists.
// Needs the QApplication; prints the choice when it is the software renderer.
void selectSceneGraph();

} // namespace quillmere
