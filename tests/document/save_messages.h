#pragma once

#include <QString>

// The save command's messages, as the user reads them.
namespace save_messages {

inline const QString kNoImage = QStringLiteral("没有图像需要保存。");
inline const QString kSaved = QStringLiteral("保存成功！");
inline const QString kUnknownFormat = QStringLiteral("无法根据文件扩展名确定图像格式，图像未保存。");
inline const QString kCannotHold = QStringLiteral("该格式无法保存此图像的类型或位深，图像未保存。");
inline const QString kWriteFailed = QStringLiteral("写入文件失败，图像未保存。");

}  // namespace save_messages
