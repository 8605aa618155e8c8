// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own texts (file and colour dialogs, box buttons) in the language chosen in the
// language list, from Qt's installed translations.
//
// Threads: user-interface thread only.
#pragma once

#include <QObject>
#include <QString>
#include <string>

class QTranslator;

namespace orbilux {

// Qt's locale name ("ru", "en_US") for a language list text (the language's English name);
// "ru" for no language (the built-in texts); empty when Qt knows no such language.
QString QtLocaleName(const std::string& language);

class ToolkitTranslations final : public QObject {
    Q_OBJECT
  public:
    explicit ToolkitTranslations(QObject* parent) : QObject(parent) {}
    // `language`: the language list's text. Nothing changes for the language in use already.
    void Use(const std::string& language);

  private:
    QTranslator* translator_ = nullptr;
    QString locale_;
};

}  // namespace orbilux
