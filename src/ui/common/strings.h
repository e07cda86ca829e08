// Conversions between the store's UTF-8 text and Qt strings, as every page writes them.
#pragma once

#include <QString>
#include <string>

#include "db/connection.h"

namespace ui {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
// A stored value as text (NULL reads as empty).
inline QString q(const db::Value& v) { return QString::fromStdString(v.to_text()); }
inline std::string s(const QString& text) { return text.toStdString(); }

}  // namespace ui
