// The built-in interface texts, in force until a language file replaces them. They are CP1251
// bytes, exactly as a language file of the same language holds them; the UTF-8 comment beside each
// one is only for reading.
#include "text/builtin_texts.h"

#include <array>
#include <utility>

namespace orbilux {

namespace {

struct KeyText {
    std::string_view key;
    std::string_view text;
};

constexpr std::array<KeyText, 93> kTexts = {{
    {"ac", "\xD0\xE0\xE7\xE2\xE5\xF0\xED\xF3\xF2\xFC"},  // Развернуть
    {"ac1", "\xD1\xE2\xE5\xF0\xED\xF3\xF2\xFC"},         // Свернуть
    {"ac2", "\xD1\xEF\xF0\xE0\xE2\xEA\xE0"},             // Справка
    {"ac3", "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8"},     // Настройки
    {"ac4",
     "\xD1\xF5\xE5\xEC\xE0 LPT-\xF1\xE2\xE5\xF2\xEE\xEC\xF3\xE7\xFB\xEA\xE8"},  // Схема
                                                                                // LPT-светомузыки
    {"ac5", "\xC8\xF1\xF2\xEE\xF0\xE8\xFF"},                   // История
    {"ac6", "\xCE \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE5"},      // О программе
    {"ac7", "\xC2\xFB\xF5\xEE\xE4"},                           // Выход
    {"ac8", "\xC3\xF6"},                                       // Гц
    {"ac9", "\xCE\xF2\xEA\xF0\xFB\xF2\xFC \xF4\xE0\xE9\xEB"},  // Открыть файл
    {"ac10",
     "\xD4\xE0\xE9\xEB\xFB \xFD\xF4\xF4\xE5\xEA\xF2\xEE\xE2 (*.sdu)|*.sdu"},  // Файлы эффектов
                                                                              // (*.sdu)|*.sdu
    {"ac11",
     "\xD4\xE0\xE9\xEB \xEE\xF2\xF1\xF3\xF2\xF1\xF2\xE2\xF3\xE5\xF2!"},  // Файл отсутствует!
    {"ac12",
     "\xC4\xEB\xFF \xF0\xE0\xE1\xEE\xF2\xFB \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB"},  // Для
                                                                                     // работы
                                                                                     // программы
    {"ac13", "\xF2\xF0\xE5\xE1\xF3\xE5\xF2\xF1\xFF \xF4\xE0\xE9\xEB"},  // требуется файл
    {"ac14", "\xD0\xE5\xE6\xE8\xEC"},                                   // Режим
    {"ac15", "\xCD\xE5\xF2\xF3"},                                       // Нету
    {"ac16", "\xD0\xF3\xF7\xED\xEE\xE9"},                               // Ручной
    {"ac17", "\xC0\xE2\xF2\xEE"},                                       // Авто
    {"ac18", "\xD1\xEB\xF3\xF7\xE0\xE9\xED\xFB\xE9"},                   // Случайный
    {"ac19", "\xD3\xF0\xEE\xE2\xE5\xED\xFC 1"},                         // Уровень 1
    {"ac20", "\xD3\xF0\xEE\xE2\xE5\xED\xFC 2"},                         // Уровень 2
    {"ac21", "\xC1\xE5\xE3\xF3\xF9\xE8\xE9 \xEE\xE3\xEE\xED\xFC"},      // Бегущий огонь
    {"ac34", "\xDF\xF0\xEA\xEE\xF1\xF2\xFC"},                           // Яркость
    {"ac35", "\xD8\xE0\xE3"},                                           // Шаг
    {"ac36",
     "\xCE\xE1\xF9\xE8\xE9 \xF0\xE5\xE3\xF3\xEB\xFF\xF2\xEE\xF0 \xF3\xF0\xEE\xE2\xED\xFF"},  // Общий
                                                                                             // регулятор
                                                                                             // уровня
    {"ac37", "\xC0\xD0\xD3"},          // АРУ
    {"ac38", "\xCA\xEB\xE0\xE2\xE0"},  // Клава
    {"ac39",
     "\xD6\xE2\xE5\xF2\xEE\xEC\xF3\xE7\xFB\xEA\xE0 \xED\xE0 "
     "\xEA\xEB\xE0\xE2\xE8\xE0\xF2\xF3\xF0\xF3"},  // Цветомузыка на клавиатуру
    {"ac40",
     "\xD6\xE2\xE5\xF2\xEE\xEC\xF3\xE7\xFB\xEA\xE0 \xED\xE0 LPT-\xEF\xEE\xF0\xF2"},  // Цветомузыка
                                                                                     // на
                                                                                     // LPT-порт
    {"ac41", "\xC8\xED\xE2\xE5\xF0\xF1\xE8\xFF"},  // Инверсия
    {"ac42",
     "\xC8\xED\xE2\xE5\xF0\xF2\xE8\xF0\xF3\xE5\xF2 \xF1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5 "
     "\xE2\xFB\xF5\xEE\xE4\xEE\xE2"},  // Инвертирует состояние выходов
    {"ac43",
     "\xD1\xE2\xE5\xF0\xED\xF3\xF2\xFC/\xD0\xE0\xE7\xE2\xE5\xF0\xED\xF3\xF2\xFC "
     "\xE4\xEE\xEF\xEE\xEB\xED\xE8\xF2\xE5\xEB\xFC\xED\xFB\xE5 "
     "\xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8"},  // Свернуть/Развернуть дополнительные настройки
    {"ac44",
     "\xD1\xF0\xE5\xE4\xED\xE5\xE5 \xEF\xEE\xEB\xEE\xE6\xE5\xED\xE8\xE5 "
     "\xFD\xEA\xE2\xE0\xEB\xE0\xE9\xE7\xE5\xF0\xE0"},  // Среднее положение эквалайзера
    {"ac45",
     "\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC \xE2 "
     "\xE0\xE2\xF2\xEE\xE7\xE0\xE3\xF0\xF3\xE7\xEA\xF3"},  // Добавить в автозагрузку
    {"ac46",
     "\xD3\xE4\xE0\xEB\xE8\xF2\xFC \xE8\xE7 "
     "\xE0\xE2\xF2\xEE\xE7\xE0\xE3\xF0\xF3\xE7\xEA\xE8"},  // Удалить из автозагрузки
    {"ac47",
     "\xC7\xE0\xE3\xF0\xF3\xE7\xE8\xF2\xFC \xF4\xE0\xE9\xEB "
     "\xFD\xF4\xF4\xE5\xEA\xF2\xEE\xE2"},  // Загрузить файл эффектов
    {"ac48", "\xCF\xF0\xE5\xE4\xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE8"},  // Предустановки
    {"ac49", "\xDF\xE7\xFB\xEA"},                                      // Язык
    {"ac50",
     "\xCD\xEE\xEC\xE5\xF0 \xF4\xE8\xEB\xFC\xF2\xF0\xE0, "
     "\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xED\xEE\xE3\xEE \xEA \xEF\xEE\xF0\xF2\xF3"},  // Номер
                                                                                         // фильтра,
                                                                                         // подключенного
                                                                                         // к
                                                                                         // порту
    {"ac51", "\xC0\xE2\xF2\xEE\xF0\xFB"},              // Авторы
    {"ac52", "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8"},  // Настройки
    {"ac53", "\xC8\xF1\xF2\xEE\xF0\xE8\xFF"},          // История
    {"ac54",
     "\xD1\xF5\xE5\xEC\xE0 LPT-\xF1\xE2\xE5\xF2\xEE\xEC\xF3\xE7\xFB\xEA\xE8"},  // Схема
                                                                                // LPT-светомузыки
    {"ac55",
     "\xD1\xEA\xEE\xF0\xEE\xF1\xF2\xFC \xC1\xCE \xE8\xE7 \xF4\xE0\xE9\xEB\xE0"},  // Скорость БО
                                                                                  // из файла
    {"ac56", "\xCE\xF8\xE8\xE1\xEA\xE0!"},  // Ошибка!
    {"ac57", "\xD4\xE0\xE9\xEB (*.sdu) \xED\xE5 \xEF\xF0\xEE\xF7\xE8\xF2\xE0\xED"},  // Файл (*.sdu)
                                                                                     // не прочитан
    {"ac58", "\xC2\xF5\xEE\xE4 \xE7\xE2\xF3\xEA\xE0"},          // Вход звука
    {"ac59", "\xCF\xEE \xF3\xEC\xEE\xEB\xF7\xE0\xED\xE8\xFE"},  // По умолчанию
    {"ac60", "\xE7\xE2\xF3\xEA \xE5\xF1\xF2\xFC"},              // звук есть
    {"ac61", "\xED\xE5\xF2 \xE7\xE2\xF3\xEA\xE0"},              // нет звука
    {"ac62",
     "\xD1\xE5\xF2\xE5\xE2\xFB\xE5 \xF1\xE2\xE5\xF2\xE8\xEB\xFC\xED\xE8\xEA\xE8\x85"},  // Сетевые
                                                                                        // светильники…
    {"ac63", "\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB"},                     // Протокол
    {"ac64", "\xC0\xE4\xF0\xE5\xF1"},                                 // Адрес
    {"ac65", "\xCF\xEE\xF0\xF2"},                                     // Порт
    {"ac66", "\xC2\xF1\xE5\xEB\xE5\xED\xED\xE0\xFF"},                 // Вселенная
    {"ac67", "\xCD\xE0\xF7\xE0\xEB\xEE"},                             // Начало
    {"ac68", "\xD0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0"},                 // Раскладка
    {"ac69", "\xD1\xE2\xE5\xF2\xEE\xE4\xE8\xEE\xE4\xEE\xE2"},         // Светодиодов
    {"ac70", "\xC2\xEA\xEB\xFE\xF7\xB8\xED"},                         // Включён
    {"ac71", "\xD1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5"},                 // Состояние
    {"ac72", "\xC4\xEE\xE1\xE0\xE2\xE8\xF2\xFC"},                     // Добавить
    {"ac73", "\xD3\xE4\xE0\xEB\xE8\xF2\xFC"},                         // Удалить
    {"ac74", "\xCF\xF0\xEE\xE2\xE5\xF0\xEA\xE0"},                     // Проверка
    {"ac75", "\xD1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC"},                 // Сохранить
    {"ac76", "\xC7\xE0\xEA\xF0\xFB\xF2\xFC"},                         // Закрыть
    {"ac77", "\xEF\xE5\xF0\xE5\xE4\xE0\xB8\xF2"},                     // передаёт
    {"ac78", "\xED\xE5\xF2 \xEF\xF3\xF2\xE8 \xEA \xF3\xE7\xEB\xF3"},  // нет пути к узлу
    {"ac79",
     "\xE8\xEC\xFF \xF3\xE7\xEB\xE0 \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE"},  // имя узла не найдено
    {"ac80", "\xED\xE5\xF2 \xE4\xE5\xEC\xEE\xED\xE0 OLA"},         // нет демона OLA
    {"ac81", "\xE2\xFB\xEA\xEB\xFE\xF7\xE5\xED"},                  // выключен
    {"ac82", "\xEF\xEE\xE4\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5\x85"},  // подключение…
    {"ac83", "\xEE\xF8\xE8\xE1\xEA\xE0 \xEE\xF2\xEF\xF0\xE0\xE2\xEA\xE8"},  // ошибка отправки
    {"ac84", "\xED\xE5\xE0\xEA\xF2\xE8\xE2\xE5\xED"},                       // неактивен
    {"ac85",
     "\xED\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xFB\xE9 \xEF\xF0\xEE\xF2\xEE\xEA\xEE\xEB"},  // неизвестный
                                                                                        // протокол
    {"ac86",
     "\xED\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xE0\xFF "
     "\xF0\xE0\xF1\xEA\xEB\xE0\xE4\xEA\xE0"},  // неизвестная раскладка
    {"ac87",
     "\xEF\xEE\xF0\xF2 \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0"},  // порт вне диапазона
    {"ac88",
     "\xE2\xF1\xE5\xEB\xE5\xED\xED\xE0\xFF \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0"},  // вселенная вне диапазона
    {"ac89",
     "\xED\xE0\xF7\xE0\xEB\xEE \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0"},  // начало вне
                                                                                     // диапазона
    {"ac90",
     "18 \xEA\xE0\xED\xE0\xEB\xEE\xE2 \xED\xE5 \xEF\xEE\xEC\xE5\xF9\xE0\xFE\xF2\xF1\xFF "
     "\xEF\xEE\xF1\xEB\xE5 \xED\xE0\xF7\xE0\xEB\xE0"},  // 18 каналов не помещаются после начала
    {"ac91",
     "\xF7\xE8\xF1\xEB\xEE \xF1\xE2\xE5\xF2\xEE\xE4\xE8\xEE\xE4\xEE\xE2 \xE2\xED\xE5 "
     "\xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0"},  // число светодиодов вне диапазона
    {"ac92", "\xED\xE5 \xF3\xEA\xE0\xE7\xE0\xED \xE0\xE4\xF0\xE5\xF1"},  // не указан адрес
    // Другой файл с этим именем уже есть в рабочей папке
    {"ac93",
     "\xC4\xF0\xF3\xE3\xEE\xE9 \xF4\xE0\xE9\xEB \xF1 \xFD\xF2\xE8\xEC \xE8\xEC\xE5\xED\xE5\xEC "
     "\xF3\xE6\xE5 \xE5\xF1\xF2\xFC \xE2 \xF0\xE0\xE1\xEE\xF7\xE5\xE9 \xEF\xE0\xEF\xEA\xE5"},
    // Файл не скопирован в рабочую папку
    {"ac94",
     "\xD4\xE0\xE9\xEB \xED\xE5 \xF1\xEA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xED \xE2 "
     "\xF0\xE0\xE1\xEE\xF7\xF3\xFE \xEF\xE0\xEF\xEA\xF3"},
    // Orbilux в области уведомлений: щёлкните по его значку, чтобы открыть окно
    {"ac95",
     "Orbilux \xE2 \xEE\xE1\xEB\xE0\xF1\xF2\xE8 \xF3\xE2\xE5\xE4\xEE\xEC\xEB\xE5\xED\xE8\xE9: "
     "\xF9\xB8\xEB\xEA\xED\xE8\xF2\xE5 \xEF\xEE \xE5\xE3\xEE \xE7\xED\xE0\xF7\xEA\xF3, "
     "\xF7\xF2\xEE\xE1\xFB \xEE\xF2\xEA\xF0\xFB\xF2\xFC \xEE\xEA\xED\xEE"},
    {"ac96", "\xE1\xEE\xEB\xFC\xF8\xE5 256 \xE2\xFB\xF5\xEE\xE4\xEE\xE2"},  // больше 256 выходов
    // светодиодов всех выходов больше предела
    {"ac97",
     "\xF1\xE2\xE5\xF2\xEE\xE4\xE8\xEE\xE4\xEE\xE2 \xE2\xF1\xE5\xF5 \xE2\xFB\xF5\xEE\xE4\xEE\xE2 "
     "\xE1\xEE\xEB\xFC\xF8\xE5 \xEF\xF0\xE5\xE4\xE5\xEB\xE0"},
    // Интерфейс
    {"ac102", "\xC8\xED\xF2\xE5\xF0\xF4\xE5\xE9\xF1"},
    // TTL
    {"ac103", "TTL"},
    // Приоритет
    {"ac133", "\xCF\xF0\xE8\xEE\xF0\xE8\xF2\xE5\xF2"},
    // перекрывает выход
    {"ac134", "\xEF\xE5\xF0\xE5\xEA\xF0\xFB\xE2\xE0\xE5\xF2 \xE2\xFB\xF5\xEE\xE4"},
    // TTL вне диапазона
    {"ac135", "TTL \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0"},
    // приоритет вне диапазона
    {"ac136",
     "\xEF\xF0\xE8\xEE\xF0\xE8\xF2\xE5\xF2 \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0"},
    // передаёт через
    {"ac137", "\xEF\xE5\xF0\xE5\xE4\xE0\xB8\xF2 \xF7\xE5\xF0\xE5\xE7"},
}};

}  // namespace

std::string_view BuiltinText(std::string_view key) {
    for (const KeyText& kt : kTexts) {
        if (kt.key == key) {
            return kt.text;
        }
    }
    return {};
}

const std::vector<std::string_view>& LanguageKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> v;
        for (const KeyText& kt : kTexts) {
            v.push_back(kt.key);
        }
        return v;
    }();
    return keys;
}

}  // namespace orbilux
