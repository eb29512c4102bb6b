#pragma once

#include <QIcon>
#include <QList>

// The tool bar's five 16 x 16 pictures, indexes 0 to 4: open, copy, paste,
// clear, save.
enum ToolPicture { kOpenPicture = 0, kCopyPicture, kPastePicture, kClearPicture, kSavePicture };

QList<QIcon> ToolPictures();
