// One way for a page to run a store write and report its failure.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ui {

// Runs work; when it throws (db::Error or any other std::exception) shows the error box
// title / message_prefix followed by the failure's text and returns false. Whatever work
// wrote inside its transaction has been rolled back by then.
bool run_store_save(QWidget* parent, const QString& title, const QString& message_prefix,
                    const std::function<void()>& work);

}  // namespace ui
