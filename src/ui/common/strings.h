// Conversions between the store's UTF-8 text and Qt strings, as every page writes them.
#pragma once

#include <QString>
#include <QTextDocument>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "utils/format.h"

namespace ui {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
// A stored value as text (NULL reads as empty).
inline QString q(const db::Value& v) {
    if (!v.is_text()) return QString::fromStdString(v.to_text());
    const std::string_view t = v.stored_text();
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}
inline std::string s(const QString& text) { return text.toStdString(); }
// A stored number as read, unformatted: a real in its shortest exact form with at least one
// decimal (106.2, 1062.0), anything else as stored (NULL as empty).
inline QString stored_number(const db::Value& v) {
    return v.is_real() ? QString::fromStdString(utils::format_decimal(v.to_double())) : q(v);
}

// A tooltip that shows text exactly as stored or typed: Qt shows any tooltip that looks like
// markup as rich text, so user text goes through Qt's plain-text conversion (long text wraps).
inline QString plain_tooltip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace ui
