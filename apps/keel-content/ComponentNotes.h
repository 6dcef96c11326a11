/*
 * Holds a compile-time table of hand-written notes, each keyed by a type name and, for most rows,
 * a field name. ListComponents walks the table after it has gathered the registered types and
 * copies each text into the matching ComponentInfo or FieldInfo, from where ComponentsText and
 * ComponentsMarkdown print it. Names are matched exactly, case included, so a row must spell them
 * as the registry and the serialised fields do.
 */
#pragma once
// Notes on component types and their fields for `keel-content components`: units, codes and
// meanings the registry cannot tell. ListComponents fails on a note whose type or field is not
// registered, so a renamed field shows here at once.
#include <string_view>

namespace keel::content {

// The views here point into string literals, which live as long as the program, so rows can be
// constexpr and copied freely. A row built from a temporary string would dangle.
struct ComponentNote {
    std::string_view type;
    // Tested before the field search: with an empty field the text becomes ComponentInfo::note and
    // no field is looked up.
    std::string_view field;  // empty: a note on the type itself
    std::string_view text;
};

// The order of rows does not affect the output, which follows the component list; of two rows for
// the same type and field the later one wins. A field row works only for a type that has a
// serialize function, as the others have no fields to match. In the Markdown page a type's text
// gets a capital first letter and a closing full stop, so write "draws a sprite" to read "Draws a
// sprite."; a field's text goes into a table cell unchanged, where a '|' would split the cell.
inline constexpr ComponentNote kComponentNotes[] = {
    {"UIRect", "", "where a UI object sits in its parent's rectangle; needed by every Image and TextLabel"},
    {"UIRect", "anchorMin", "fractions of the parent's rectangle, [0, 0] its lower left corner"},
    {"UIRect", "anchorMax", "fractions of the parent's rectangle, [1, 1] its upper right corner"},
    {"UIRect", "anchoredPosition", "canvas pixels from the anchors to the pivot, y up"},
    {"UIRect", "pivot", "fractions of this rectangle, [0.5, 0.5] its middle"},
    {"UIRect", "sizeDelta", "canvas pixels: the size, or what is added to the anchors' span"},
    {"Canvas", "", "the root of a UI tree that is drawn; a root canvas is the size of the screen"},
    {"Canvas", "renderMode", "0 screen overlay, 1 screen seen by a camera, 2 in the world"},
    {"Canvas", "planeDistance", "world units from the camera (render mode 1)"},
    {"Canvas", "sortingOrder", "higher draws later (on top), with overrideSorting"},
    {"CanvasGroup", "alpha", "0 to 1, multiplies down the tree"},
    {"GraphicRaycaster", "", "on a Canvas's object: lets clicks and touches find its graphics"},
    {"EventSystem", "", "sends clicks, drags and key presses to the UI (the player makes one)"},
    {"Image", "", "draws its sprite, or a plain rectangle of its colour, in its object's UIRect"},
    {"Image", "color", "[r, g, b, a] from 0 to 1, multiplies the sprite"},
    {"Image", "sprite", "a sprite of the build: \"<bundle>/<png path>\" or \"<bundle>/<png path>/<sprite>\""},
    {"Image", "type", "0 simple, 1 sliced (by the sprite's border), 2 tiled, 3 filled"},
    {"Image", "fillAmount", "0 to 1, the part shown with type 3"},
    {"Image", "fillMethod", "0 horizontal, 1 vertical, 2 radial 90, 3 radial 180, 4 radial 360"},
    {"Image", "fillOrigin", "0 starts at the left (bottom) edge, 1 at the right (top)"},
    {"Image", "raycastTarget", "false: clicks pass through it"},
    {"TextLabel", "", "draws a line of text in its object's UIRect (built-in font with CJK fallback)"},
    {"TextLabel", "font", "\"\": the built-in font (\"Arial.ttf\" names it too)"},
    {"TextLabel", "alignment", "0-2 upper left/centre/right, 3-5 middle, 6-8 lower"},
    {"TextLabel", "color", "[r, g, b, a] from 0 to 1"},
    {"TextLabel", "fontSize", "canvas pixels"},
    {"TextLabel", "raycastTarget", "false: clicks pass through it"},
    {"Button", "", "clicked through the Image or TextLabel on its object"},
    {"ScrollView", "content", "name of the child object that scrolls"},
    {"ScrollView", "viewport", "name of the child object that clips"},
    {"ScrollView", "movementType", "0 unrestricted, 1 elastic, 2 clamped"},
    {"ScrollView", "decelerationRate", "fraction of the speed kept per second"},
    {"Scrollbar", "direction", "0 left to right, 1 right to left, 2 bottom to top, 3 top to bottom"},
    {"Scrollbar", "size", "0 to 1, the handle's share of the bar"},
    {"Scrollbar", "value", "0 to 1"},
    {"SpriteRenderer", "", "draws a sprite in the world: pixelsPerUnit sprite pixels are one world unit"},
    {"SpriteRenderer", "drawMode", "0 simple, 1 sliced, 2 tiled"},
    {"SpriteRenderer", "tileMode", "0 continuous, 1 adaptive"},
    {"SpriteRenderer", "size", "world units (draw modes 1 and 2)"},
    {"SpriteRenderer", "sprite", "a sprite of the build, as Image.sprite"},
    {"Camera", "fieldOfView", "degrees, vertical"},
    {"Camera", "orthographicSize", "world units, half the view's height"},
    {"Camera", "nearClipPlane", "world units"},
    {"Camera", "farClipPlane", "world units"},
    {"BoxCollider", "center", "world units, from the object"},
    {"BoxCollider", "size", "world units"},
    {"SphereCollider", "center", "world units, from the object"},
    {"SphereCollider", "radius", "world units"},
    {"AudioSource", "clip", "an asset of the build"},
    {"AudioSource", "volume", "0 to 1"},
    {"ParticleSystem", "duration", "seconds"},
    {"TileMap", "cellSize", "world units"},
    {"BtnPress", "gapMills", "milliseconds between repeats while held"},
    {"Floating", "time", "seconds"},
    {"Rolling", "perAngle", "x 100 degrees a second"},
    {"Shrink", "perUpdateAlpha", "x 50 alpha a second"},
    {"SrcAnimator", "speedTime", "seconds per frame"},
};

}  // namespace keel::content
