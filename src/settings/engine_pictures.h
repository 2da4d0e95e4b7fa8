#pragma once

#include <QPixmap>

// The pictures of the search engines on the settings dialog, drawn here.
namespace EnginePictures {

// 17 x 17, opaque: a blue ring with a bar into its middle on white.
QPixmap Google();
// 16 x 9 on a white background (its bottom-left pixel) that a transparent
// box leaves out: a purple "Y" and an exclamation mark.
QPixmap Yahoo();

} // namespace EnginePictures
