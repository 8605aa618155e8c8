// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "qt/qt_text.h"

namespace orbilux {

QString QtLocaleName(const std::string& language) {
    // The built-in texts, in force without a language file, are Russian.
    if (language.empty()) {
        return QStringLiteral("ru");
    }
    // Language files are named after the language in English ("Russian", "English").
    const QString name = FromCp1251(language).trimmed();
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto lang = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(lang).compare(name, Qt::CaseInsensitive) == 0) {
            return QLocale(lang).name();
        }
    }
    return QString();
}

void ToolkitTranslations::Use(const std::string& language) {
    const QString locale = QtLocaleName(language);
    if (translator_ != nullptr && locale == locale_) {
        return;
    }
    locale_ = locale;
    if (translator_ != nullptr) {
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
        translator_ = nullptr;
    }
    translator_ = new QTranslator(this);
    // English, or a language Qt has no texts for: the dialogs keep Qt's own English.
    if (!locale.isEmpty() &&
        translator_->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator_);
    }
}

}  // namespace orbilux
