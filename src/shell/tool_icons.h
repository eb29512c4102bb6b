#pragma once

#include <QIcon>
#include <QList>

// The tool bar's five 16 x 16 pictures, indexes 0 to 4: open, copy, paste,
// clear, save.
enum ToolPicture { OpenPicture = 0, CopyPicture, PastePicture, ClearPicture, SavePicture };

QList<QIcon> ToolPictures();
