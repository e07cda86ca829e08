// Conversions between the store's UTF-8 text and Qt strings, as every page writes them.
#pragma once

#include <QString>
#include <QTextDocument>
#include <string>

#include "db/connection.h"

namespace ui {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
// A stored value as text (NULL reads as empty).
inline QString q(const db::Value& v) { return QString::fromStdString(v.to_text()); }
inline std::string s(const QString& text) { return text.toStdString(); }

// A tooltip that shows text exactly as stored or typed: Qt shows any tooltip that looks like
// markup as rich text, so user text goes through Qt's plain-text conversion (long text wraps).
inline QString plain_tooltip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace ui
