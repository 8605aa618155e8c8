#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the shipped data files (all but effect.sdu) into this folder.

Texts are kept here in UTF-8 for reading and written as the program reads them: CP1251 bytes,
CR LF line ends, no byte-order mark; the help texts as RTF with CP1251 escapes. Run it after
changing a text and commit its output too: the build only copies the files.
"""

import colorsys
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write_pref(name, lines):
    """A PrefFile as the program itself writes one: "key = value" lines, CR LF, CP1251."""
    text = "".join(line + "\r\n" for line in lines)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode("cp1251"))


# ---------------------------------------------------------------------------------------------
# Language files. The Russian texts are the program's built-in ones, byte for byte.

RUSSIAN = [
    ("ac", "Развернуть"),
    ("ac1", "Свернуть"),
    ("ac2", "Справка"),
    ("ac3", "Настройки"),
    ("ac4", "Схема LPT-светомузыки"),
    ("ac5", "История"),
    ("ac6", "О программе"),
    ("ac7", "Выход"),
    ("ac8", "Гц"),
    ("ac9", "Открыть файл"),
    ("ac10", "Файлы эффектов (*.sdu)|*.sdu"),
    ("ac11", "Файл отсутствует!"),
    ("ac12", "Для работы программы"),
    ("ac13", "требуется файл"),
    ("ac14", "Режим"),
    ("ac15", "Нету"),
    ("ac16", "Ручной"),
    ("ac17", "Авто"),
    ("ac18", "Случайный"),
    ("ac19", "Уровень 1"),
    ("ac20", "Уровень 2"),
    ("ac21", "Бегущий огонь"),
    ("ac34", "Яркость"),
    ("ac35", "Шаг"),
    ("ac36", "Общий регулятор уровня"),
    ("ac37", "АРУ"),
    ("ac38", "Клава"),
    ("ac39", "Цветомузыка на клавиатуру"),
    ("ac40", "Цветомузыка на LPT-порт"),
    ("ac41", "Инверсия"),
    ("ac42", "Инвертирует состояние выходов"),
    ("ac43", "Свернуть/Развернуть дополнительные настройки"),
    ("ac44", "Среднее положение эквалайзера"),
    ("ac45", "Добавить в автозагрузку"),
    ("ac46", "Удалить из автозагрузки"),
    ("ac47", "Загрузить файл эффектов"),
    ("ac48", "Предустановки"),
    ("ac49", "Язык"),
    ("ac50", "Номер фильтра, подключенного к порту"),
    ("ac51", "Авторы"),
    ("ac52", "Настройки"),
    ("ac53", "История"),
    ("ac54", "Схема LPT-светомузыки"),
    ("ac55", "Скорость БО из файла"),
    ("ac56", "Ошибка!"),
    ("ac57", "Файл (*.sdu) не прочитан"),
    ("ac58", "Вход звука"),
    ("ac59", "По умолчанию"),
    ("ac60", "звук есть"),
    ("ac61", "нет звука"),
    ("ac62", "Сетевые светильники…"),
    ("ac63", "Протокол"),
    ("ac64", "Адрес"),
    ("ac65", "Порт"),
    ("ac66", "Вселенная"),
    ("ac67", "Начало"),
    ("ac68", "Размещение каналов"),
    ("ac69", "Светодиодов"),
    ("ac70", "Включён"),
    ("ac71", "Состояние"),
    ("ac72", "Добавить"),
    ("ac73", "Удалить"),
    ("ac74", "Проверка"),
    ("ac75", "Сохранить"),
    ("ac76", "Закрыть"),
    ("ac77", "передаёт"),
    ("ac78", "нет пути к узлу"),
    ("ac79", "имя узла не найдено"),
    ("ac80", "нет демона OLA"),
    ("ac81", "выключен"),
    ("ac82", "подключение…"),
    ("ac83", "ошибка отправки"),
    ("ac84", "неактивен"),
    ("ac85", "неизвестный протокол"),
    ("ac86", "неизвестная раскладка"),
    ("ac87", "порт вне диапазона"),
    ("ac88", "вселенная вне диапазона"),
    ("ac89", "начало вне диапазона"),
    ("ac90", "18 каналов не помещаются после начала"),
    ("ac91", "число светодиодов вне диапазона"),
    ("ac92", "не указан адрес"),
    ("ac93", "Другой файл с этим именем уже есть в рабочей папке"),
    ("ac94", "Файл не скопирован в рабочую папку"),
    ("ac95",
     "Orbilux в области уведомлений: щёлкните по его значку, чтобы открыть окно; если щелчок открывает меню, выберите в нём «Развернуть»"),
    ("ac96", "больше 256 выходов"),
    ("ac97", "светодиодов всех выходов больше предела"),
    ("ac98", "Лампы не управляются: нет права записи в файлы светодиодов клавиатуры "
              "(правило udev из пакета даёт его группе plugdev)"),
    ("ac99", "Orbilux: следующая предустановка"),
    ("ac100", "Orbilux: следующий режим"),
    ("ac101", "Orbilux: следующий эффект"),
    ("ac102", "Интерфейс"),
    ("ac103", "TTL"),
    ("ac104", "группа"),
    ("ac105", "сетевые выходы передают: %1"),
    ("ac106", "сетевой выход %1: %2"),
    ("ac107", "(от %1 до %2)"),
    ("ac108", "Остановить"),
    ("ac109", "Проверка: горит канал %1 из 18"),
    ("ac110", "Изменения сетевых выходов не сохранены. Сохранить их?"),
    ("ac111", "Не сохранять"),
    ("ac112", "Вернуться"),
    ("ac113", "Протокол: sACN (E1.31) или Art-Net к узлу DMX, DDP к ленте WLED, OLA к olad на этом компьютере"),
    ("ac114", "Адрес IPv4 или IPv6 или имя устройства; sACN без адреса шлёт в групповой адрес вселенной"),
    ("ac115", "Порт UDP, который слушает устройство; для OLA порт RPC службы olad на этом компьютере"),
    ("ac116", "Вселенная sACN; адрес порта Art-Net (256 · сеть + 16 · подсеть + вселенная); вселенная OLA"),
    ("ac117", "Первый канал DMX для канала 1; у DDP первый светодиод (с 0)"),
    ("ac118", "диммер: один канал DMX на канал, его уровень (255 на полной яркости); RGB: три канала DMX на канал, цветом его лампы с этим уровнем"),
    ("ac119", "Светодиодов на канал: канал 1 зажигает первые, канал 2 следующие и так далее"),
    ("ac120", "Снят: выход хранится, но ничего не передаёт"),
    ("ac121", "Что выход делает сейчас; у изменённой строки проверка её значений"),
    ("ac122", "Сетевой интерфейс для групповой рассылки; пусто: выбирает система"),
    ("ac123", "Сколько маршрутизаторов может пройти групповой пакет"),
    ("ac124", "Не используется протоколом %1"),
    ("ac125", "Допустимо: от %1 до %2"),
    ("ac126", "диммер"),
    ("ac127", "RGB"),
    ("ac128", "Длина ленты (светодиодов):"),
    ("ac129", "Каналы 1–18 на светодиодах с %1 по %2, по %3 на канал; не горят: %4"),
    ("ac130", "Каналы 1–18 на каналах DMX с %1 по %2, по %3 на канал; остальные не горят"),
    ("ac131", "не сохранено"),
    ("ac132", "Нечего проверять: нет включённого выхода без ошибок"),
    ("ac133", "Приоритет"),
    ("ac134", "перекрывает выход"),
    ("ac135", "TTL вне диапазона"),
    ("ac136", "приоритет вне диапазона"),
    ("ac137", "передаёт через"),
    ("ac138", "ничто не слушает порт %1"),
    ("ac139", "узел не отвечает"),
    ("ac140", "адрес широковещательный: введите адрес самого узла"),
    ("ac141", "отправка на %1 (WLED %2, светодиодов: %3)"),
    ("ac142", "в ленте светодиодов: %1; горят: %2"),
    ("ac143", "отправка на узел %1"),
    ("ac144", "отправка (устройство не отвечает)"),
    ("ac145", "Найти"),
    ("ac146", "Найденные светильники"),
    ("ac147", "Интерфейс:"),
    ("ac148", "все интерфейсы"),
    ("ac149", "Добавить"),
    ("ac150", "Поиск..."),
    ("ac151", "Ленты WLED не искались: %1"),
    ("ac152", "Ничего не найдено"),
    ("ac153", "светодиодов: %1, по %2 на канал, не горят: %3"),
    ("ac154", "вселенная %1"),
    ("ac155", "Закрыть"),
    ("ac156", "Команда не подходит к этому элементу окна"),
    ("ac157", "Источник звука сейчас не выбрать"),
    ("ac158", "Программа закрывается"),
    ("ac159", "Приоритет sACN, по которому приёмник выбирает источник: старший забирает всю вселенную (выше пульта со 100 — все её каналы, не только 18)"),
    ("ac160", "Звук и свет в такт…"),
    ("ac161", "Авто: по задержке колонок, которую сообщает звуковой сервер"),
    ("ac162", "Вручную, мс:"),
    ("ac163", "Поправка, мс:"),
    ("ac164", "Проверить синхронность"),
    ("ac165", "Стоп"),
    ("ac166", "Сохранить"),
    ("ac167", "свет задержан на %1 мс: %2 сообщает %3 мс"),
    ("ac168", "свет задержан на %1 мс, задано вручную"),
    ("ac169", "свет не задержан: программе самой нужно %1 мс, %2 сообщает %3 мс"),
    ("ac170", "свет задержан на %1 мс: звуковой сервер не сообщает задержку этого выхода"),
    ("ac171", "свет не задержан: звук берётся не с монитора выхода"),
    ("ac172", "Bluetooth-колонка"),
    ("ac173", "звуковой выход"),
    ("ac174", "Свет задержан на %1 мс"),
    ("ac175", "Раз в секунду звучит щелчок, и все лампы вспыхивают белым, когда его должно быть слышно. Двигайте поправку, пока они не совпадут, затем сохраните. Проверка сама кончается через 30 с."),
    ("ac176", "в ленте светодиодов: %1; этот выход просит %2"),
    ("ac177", "Выход %1 в таком виде работать не будет: %2. Всё равно сохранить? Он останется неактивным, пока его не исправят."),
    ("ac178", "Всё равно сохранить"),
    ("ac179", "Протокол: sACN (E1.31) или Art-Net к узлу DMX, DDP к ленте WLED, OLA к olad на этом компьютере, «Звук для WLED» (Sound sync) — звук для собственных светомузыкальных эффектов WLED"),
    ("ac180", "Зажигает каналы по очереди, по полсекунды каждый, на выходах в том виде, как они показаны (сохранены или нет); повторное нажатие останавливает"),
    ("ac181", "выберите Interface — сеть, в которой светильники"),
    ("ac182", "задержка вне диапазона"),
    ("ac183", "задержка не та, что у другого выхода в эту вселенную"),
    ("ac184", "Задержка"),
    ("ac185", "На сколько миллисекунд огни этого выхода ждут сверх общей задержки, от -500 до 2000 (отстающей ленте — отрицательная); у выходов в одну вселенную она одна"),
    ("ac186", "Пульт Orbilux"),
    ("ac187", "Пресет"),
    ("ac188", "Режим"),
    ("ac189", "Эффект"),
    ("ac190", "Следующий пресет"),
    ("ac191", "Следующий режим"),
    ("ac192", "Следующий эффект"),
    ("ac193", "Источник звука"),
    ("ac194", "Источник по умолчанию"),
    ("ac195", "Уровень входа"),
    ("ac196", "Связь потеряна, пробую снова…"),
    ("ac197", "Каналы"),
    ("ac198", "Пульт на телефоне…"),
    ("ac199", "Пульт включён"),
    ("ac200", "Только этот компьютер"),
    ("ac201", "Телефоны в моей сети"),
    ("ac202", "Забыть телефоны"),
    ("ac203", "Обычный HTTP: любой в этой сети, кто увидит QR-код, сможет им пользоваться."),
    ("ac204", "Наведите камеру телефона на код или откройте:"),
    ("ac205", "Пульт не запустился: %1"),
    ("ac206", "Пульт на телефоне"),
    ("ac207", "Порядок каналов"),
    ("ac208", "Куда идут 18 каналов: прямой (канал 1 первым), обратный (канал 18 первым) или зеркальный (от 1 до 18 и обратно: канал 1 по обоим краям, 18 в середине, каждый канал дважды)"),
    ("ac209", "неизвестный порядок (прямой, обратный или зеркальный)"),
    ("ac210", "прямой"),
    ("ac211", "обратный"),
    ("ac212", "зеркальный"),
    ("ac213", "Длина ленты"),
    ("ac214", "Сколько всего светодиодов в ленте, если устройство само не сообщает (WLED сообщает): auto делит их между каналами, а длина задаёт число светодиодов на канал"),
    ("ac215", "мс"),
    ("ac216", "на канал"),
    ("ac217", "светодиодов"),
    ("ac218", "канал DMX"),
    ("ac219", "светодиод"),
    ("ac220", "маршрутизаторов"),
    ("ac221", "Проверить этот"),
    ("ac222", "Зажигает каналы по очереди только на выбранном выходе, в том виде, как он показан (сохранён или нет); повторное нажатие останавливает"),
    ("ac223", "Мигнуть"),
    ("ac224", "Трижды мигает всеми огнями выбранного выхода белым, чтобы было видно, какой это светильник"),
    ("ac225", "Мигание: %1 из 3"),
    ("ac226", "Светодиодов на канал: канал 1 зажигает первые, канал 2 следующие и так далее; auto: 18 каналов делят всю ленту, сколько в ней сообщает устройство (по 3 на канал, пока оно не ответило)"),
    ("ac227", "Так сообщает устройство"),
    ("ac228", "Сейчас не передаёт: каналы показаны цветами их ламп"),
    ("ac229", "ошибка"),
    ("ac230", "Найдено светильников: %1"),
    ("ac231", "добавлен"),
    ("ac232", "приоритет не тот, что у другого выхода в эту вселенную"),
    ("ac233", "Адресаты"),
    ("ac234", "Звук для WLED: адреса выбранных WLED через пробел или запятую; каждому звук идёт напрямую (unicast), для Wi-Fi, которая теряет multicast. Если заданы, поле Адрес не используется"),
    ("ac235", "%1 принимает звук"),
    ("ac236", "%1 не настроен на приём (Sync mode)"),
    ("ac237", "у %1 выключен AudioReactive (Usermods)"),
    ("ac238", "%1 не может принимать: в его сборке WLED нет модуля audio-reactive"),
    ("ac239", "%1 не отвечает как WLED"),
    ("ac240", "файл ключа сопряжения %1 не записывается: %2"),
    ("ac241", "Телефоны не забыты: %1"),
]

# Captions must fit their controls: mode entries 80 px, toggles 57 px, route entries 50 px.
ENGLISH = [
    ("ac", "Show"),
    ("ac1", "Hide"),
    ("ac2", "Help"),
    ("ac3", "Settings"),
    ("ac4", "LPT light-music wiring"),
    ("ac5", "History"),
    ("ac6", "About"),
    ("ac7", "Exit"),
    ("ac8", "Hz"),
    ("ac9", "Open file"),
    ("ac10", "Effect files (*.sdu)|*.sdu"),
    ("ac11", "File missing!"),
    ("ac12", "This program needs"),
    ("ac13", "the file"),
    ("ac14", "Mode"),
    ("ac15", "None"),
    ("ac16", "Manual"),
    ("ac17", "Auto"),
    ("ac18", "Random"),
    ("ac19", "Level 1"),
    ("ac20", "Level 2"),
    ("ac21", "Running lights"),
    ("ac34", "Brightness"),
    ("ac35", "Step"),
    ("ac36", "Overall level"),
    ("ac37", "AGC: how fast Auto thresholds follow"),
    ("ac38", "Keys"),
    ("ac39", "Colour music on the keyboard lamps"),
    ("ac40", "Colour music on the LPT port"),
    ("ac41", "Invert"),
    ("ac42", "Inverts the state of the outputs"),
    ("ac43", "Show/hide the extra settings"),
    ("ac44", "All thresholds to the middle"),
    ("ac45", "Add to autostart"),
    ("ac46", "Remove from autostart"),
    ("ac47", "Load an effects file"),
    ("ac48", "Presets"),
    ("ac49", "Language"),
    ("ac50", "Channel that drives this pin"),
    ("ac51", "Authors"),
    ("ac52", "Settings"),
    ("ac53", "History"),
    ("ac54", "LPT light-music wiring"),
    ("ac55", "Effect speed (from the file)"),
    ("ac56", "Error!"),
    ("ac57", "The file (*.sdu) could not be read"),
    ("ac58", "Sound input"),
    ("ac59", "Default"),
    ("ac60", "sound coming in"),
    ("ac61", "no sound"),
    ("ac62", "Network lights…"),
    ("ac63", "Protocol"),
    ("ac64", "Host"),
    ("ac65", "Port"),
    ("ac66", "Universe"),
    ("ac67", "Start"),
    ("ac68", "Layout"),
    ("ac69", "Pixels"),
    ("ac70", "Enabled"),
    ("ac71", "Status"),
    ("ac72", "Add"),
    ("ac73", "Remove"),
    ("ac74", "Test"),
    ("ac75", "Save"),
    ("ac76", "Close"),
    ("ac77", "sending"),
    ("ac78", "no route to host"),
    ("ac79", "host name not found"),
    ("ac80", "no OLA daemon"),
    ("ac81", "disabled"),
    ("ac82", "connecting…"),
    ("ac83", "send failed"),
    ("ac84", "inactive"),
    ("ac85", "unknown protocol"),
    ("ac86", "unknown layout"),
    ("ac87", "port out of range"),
    ("ac88", "universe out of range"),
    ("ac89", "start out of range"),
    ("ac90", "18 channels do not fit after Start"),
    ("ac91", "pixels out of range"),
    ("ac92", "no host"),
    ("ac93", "Another file of this name is already in the working folder"),
    ("ac94", "The file could not be copied into the working folder"),
    ("ac95",
     "Orbilux is in the notification area: click its icon to open the window; where the click opens a menu, choose Show in it"),
    ("ac96", "more than 256 outputs"),
    ("ac97", "the LEDs of all outputs are over the limit"),
    ("ac98", "The lamps cannot be driven: no right to write the keyboard's LED files "
              "(the package's udev rule gives it to the group plugdev)"),
    ("ac99", "Orbilux: next preset"),
    ("ac100", "Orbilux: next mode"),
    ("ac101", "Orbilux: next effect"),
    ("ac102", "Interface"),
    ("ac103", "TTL"),
    ("ac104", "multicast"),
    ("ac105", "%1 network outputs sending"),
    ("ac106", "network output %1: %2"),
    ("ac107", "(%1 to %2)"),
    ("ac108", "Stop test"),
    ("ac109", "Test: channel %1 of 18 is lit"),
    ("ac110", "The network outputs have changes that are not saved. Save them?"),
    ("ac111", "Discard"),
    ("ac112", "Go back"),
    ("ac113", "Protocol: sACN (E1.31) or Art-Net to a DMX node, DDP to a WLED strip, OLA to the olad on this computer"),
    ("ac114", "The device's IPv4 or IPv6 address or host name; sACN without one sends to the universe's multicast group"),
    ("ac115", "The UDP port the device listens on; for OLA the RPC port of olad on this computer"),
    ("ac116", "The sACN universe; the Art-Net port-address (256 · net + 16 · sub-net + universe); the OLA universe"),
    ("ac117", "The first DMX slot, of channel 1; for DDP the first LED (from 0)"),
    ("ac118", "dimmer: one slot a channel, its level (255 at full brightness); rgb: three slots a channel, in its lamp's colour at that level"),
    ("ac119", "LEDs a channel: channel 1 lights the first ones, channel 2 the next ones, and so on"),
    ("ac120", "Off: the output is kept but sends nothing"),
    ("ac121", "What the output is doing now; for a changed row, the check of its values"),
    ("ac122", "The network interface that multicast goes out on; empty: the system's choice"),
    ("ac123", "How many routers a multicast packet may cross"),
    ("ac124", "Not used by %1"),
    ("ac125", "Range: %1 to %2"),
    ("ac126", "dimmer"),
    ("ac127", "rgb"),
    ("ac128", "Strip length (LEDs):"),
    ("ac129", "Channels 1 to 18 on LEDs %1 to %2, %3 a channel; %4 stay dark"),
    ("ac130", "Channels 1 to 18 on slots %1 to %2, %3 a channel; the other slots stay dark"),
    ("ac131", "not saved"),
    ("ac132", "Nothing to test: no enabled output without a problem"),
    ("ac133", "Priority"),
    ("ac134", "overlaps output"),
    ("ac135", "TTL out of range"),
    ("ac136", "priority out of range"),
    ("ac137", "sending on"),
    ("ac138", "nothing listens on port %1"),
    ("ac139", "host does not answer"),
    ("ac140", "a broadcast address: enter the node's own address"),
    ("ac141", "sending to %1 (WLED %2, %3 LEDs)"),
    ("ac142", "the strip has %1 LEDs; %2 are lit"),
    ("ac143", "sending to node %1"),
    ("ac144", "sending (no answer from the device)"),
    ("ac145", "Find"),
    ("ac146", "Lights found"),
    ("ac147", "Interface:"),
    ("ac148", "every interface"),
    ("ac149", "Add"),
    ("ac150", "Searching..."),
    ("ac151", "WLED strips could not be looked for: %1"),
    ("ac152", "Nothing found"),
    ("ac153", "%1 LEDs, %2 a channel, %3 left dark"),
    ("ac154", "universe %1"),
    ("ac155", "Close"),
    ("ac156", "This command does not fit that control"),
    ("ac157", "The sound input cannot be switched now"),
    ("ac158", "The program is closing"),
    ("ac159", "The sACN priority receivers choose a source by: the highest takes the whole universe (above a console at 100, every slot of it, not only the 18)"),
    ("ac160", "Sound and lights in step…"),
    ("ac161", "Auto: as late as the sound server says the speakers are"),
    ("ac162", "By hand, ms:"),
    ("ac163", "Trim, ms:"),
    ("ac164", "Check the timing"),
    ("ac165", "Stop"),
    ("ac166", "Save"),
    ("ac167", "lights held back %1 ms: %2 reports %3 ms"),
    ("ac168", "lights held back %1 ms, set by hand"),
    ("ac169", "lights not held back: the program itself takes %1 ms, %2 reports %3 ms"),
    ("ac170", "lights held back %1 ms: the sound server reports no latency for this output"),
    ("ac171", "lights not held back: the sound input is not an output's monitor"),
    ("ac172", "the Bluetooth speaker"),
    ("ac173", "the sound output"),
    ("ac174", "Lights held back %1 ms"),
    ("ac175", "A click plays once a second and every light flashes white when you should hear it. Move the trim until they meet, then save. The check stops by itself after 30 s."),
    ("ac176", "the strip has %1 LEDs; this output asks for %2"),
    ("ac177", "Output %1 cannot run as it is: %2. Save anyway? It stays inactive until it is put right."),
    ("ac178", "Save anyway"),
    ("ac179", "Protocol: sACN (E1.31) or Art-Net to a DMX node, DDP to a WLED strip, OLA to the olad on this computer, Sound sync to WLEDs' own sound-reactive effects"),
    ("ac180", "Lights each channel in turn for half a second on the outputs as shown, saved or not; press again to stop"),
    ("ac181", "choose the Interface the lights are on"),
    ("ac182", "delay out of range"),
    ("ac183", "another delay than an output to this universe"),
    ("ac184", "Delay"),
    ("ac185", "Milliseconds this output's lights wait on top of the overall hold-back, -500 to 2000 (a strip that lags takes a negative one); outputs to one universe share one"),
    ("ac186", "Orbilux remote"),
    ("ac187", "Preset"),
    ("ac188", "Mode"),
    ("ac189", "Effect"),
    ("ac190", "Next preset"),
    ("ac191", "Next mode"),
    ("ac192", "Next effect"),
    ("ac193", "Sound input"),
    ("ac194", "Default input"),
    ("ac195", "Input level"),
    ("ac196", "Connection lost, trying again…"),
    ("ac197", "Channels"),
    ("ac198", "Remote on phone…"),
    ("ac199", "Remote on"),
    ("ac200", "Only this computer"),
    ("ac201", "Phones on my network"),
    ("ac202", "Forget phones"),
    ("ac203", "Plain HTTP: anyone on this network who sees the QR code can use it."),
    ("ac204", "Point the phone's camera at the code, or open:"),
    ("ac205", "The remote could not start: %1"),
    ("ac206", "Remote on phone"),
    ("ac207", "Order"),
    ("ac208", "Which way the 18 channels run: forward (channel 1 first), reverse (channel 18 first) or mirror (1 to 18 and back: channel 1 at both ends, 18 in the middle, every channel twice)"),
    ("ac209", "unknown order (forward, reverse or mirror)"),
    ("ac210", "forward"),
    ("ac211", "reverse"),
    ("ac212", "mirror"),
    ("ac213", "Strip length"),
    ("ac214", "All the strip's LEDs, for a device that does not report them (a WLED does): auto shares them, and a length sets the LEDs a channel"),
    ("ac215", "ms"),
    ("ac216", "LEDs a channel"),
    ("ac217", "LEDs"),
    ("ac218", "slot"),
    ("ac219", "LED"),
    ("ac220", "routers"),
    ("ac221", "Test this"),
    ("ac222", "Lights the channels in turn on the selected output alone, as shown (saved or not); pressed again, stops"),
    ("ac223", "Identify"),
    ("ac224", "Flashes every light of the selected output white three times, so that you see which fixture it is"),
    ("ac225", "Identify: flash %1 of 3"),
    ("ac226", "LEDs a channel: channel 1 lights the first ones, channel 2 the next ones, and so on; auto: the 18 channels share the whole strip as the device reports it (3 a channel until it answers)"),
    ("ac227", "As the device reports it"),
    ("ac228", "Not sending now: each channel is drawn in its lamp's colour"),
    ("ac229", "a problem"),
    ("ac230", "Lights found: %1"),
    ("ac231", "added"),
    ("ac232", "another priority than an output to this universe"),
    ("ac233", "Targets"),
    ("ac234", "Sound sync: the chosen WLEDs' addresses, separated by spaces or commas; each gets the sound directly (unicast), for Wi-Fi that drops multicast. When set, Host is not used"),
    ("ac235", "%1 receives the sound"),
    ("ac236", "%1 is not set to receive (Sync mode)"),
    ("ac237", "%1 has AudioReactive turned off (Usermods)"),
    ("ac238", "%1 cannot receive: its WLED build has no audio-reactive usermod"),
    ("ac239", "%1 does not answer as a WLED"),
    ("ac240", "the pairing token's file %1 cannot be written: %2"),
    ("ac241", "Phones not forgotten: %1"),
]


def write_language(name, comment, texts):
    write_pref(name, ["; " + comment, "[MainWin]"] + [f"{k} = {v}" for k, v in texts])


# ---------------------------------------------------------------------------------------------
# Presets, settings and colours.

PRESETS = {
    # Auto thresholds follow the music at any volume, so lamps react at once without tuning.
    "Default.patt": dict(Bright=11, Step=40, Level=35, ARU=35, CMU=2, SDU=1, DELAY=2),
    # Auto with a short ARU period: thresholds drop back fast, lots of flashing; random effects.
    "Party.patt": dict(Bright=15, Step=60, Level=45, ARU=10, CMU=2, SDU=14, DELAY=0),
    # The loudness as a bar of lamps, and a slow wave in the pauses.
    "Calm.patt": dict(Bright=7, Step=20, Level=30, ARU=35, CMU=4, SDU=7, DELAY=4),
}


def write_presets():
    for name, p in PRESETS.items():
        write_pref(name, [
            f"Bright = {p['Bright']}",
            f"Step = {p['Step']}",
            f"Level = {p['Level']}",
            f"ARU = {p['ARU']}",
            f"EFFECT CMU = {p['CMU']}",
            f"EFFECT SDU = {p['SDU']}",
            "EFFECT FILE = effect.sdu",
            f"EFFECT DELAY = {p['DELAY']}",
        ])


def write_settings():
    lines = [
        "; Orbilux settings. The program rewrites this file and keeps these comments.",
        "; USB light controller: add its ids as two lines, decimal or hexadecimal after $,",
        ";   VID = $1234",
        ";   PID = $5678",
        "; Sound input: the default source, or name one (pactl list short sources), e.g.",
        ";   AudioSource = @DEFAULT_MONITOR@",
        "; to follow what the computer itself plays.",
    ]
    lines += [f"OUT{n} = {n}" for n in range(1, 19)]
    lines += ["KEY_LED = 0", "LPT_LED = 0", "Preset = Default", "Language = English", "Invert = 0"]
    lines += [f"fr{n} = 15" for n in range(1, 19)]
    write_pref("setting.dat", lines)


def colour(r, g, b):
    return r + 256 * g + 65536 * b


def write_colours():
    lines = ["; Lamp colours: 0 = a lamp that is off, 1..18 = each channel when lit.",
             "; A colour is red + 256 * green + 65536 * blue.",
             f"0 = {colour(187, 187, 187)}"]
    for n in range(1, 19):
        # Bass red through the rainbow to violet treble.
        r, g, b = colorsys.hsv_to_rgb((n - 1) / 17 * 0.78, 1.0, 1.0)
        lines.append(f"{n} = {colour(round(r * 255), round(g * 255), round(b * 255))}")
    lines += [f"SpectrColor = {colour(0, 255, 0)}",
              f"BkSpectrColor = {colour(107, 107, 107)}",
              f"BrLedColor = {colour(207, 207, 207)}",
              f"GdSpectrColor = {colour(207, 207, 207)}"]
    write_pref("LedColor.dat", lines)


# ---------------------------------------------------------------------------------------------
# Help texts in RTF. A document is a list of blocks: ("h", title), ("p", text), ("li", text),
# ("hk", key, text) for a bold key followed by its text. Inline *bold* and _italic_ marks.

def rtf_escape(text):
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            try:
                out.append("\\'%02x" % ch.encode("cp1251")[0])
            except UnicodeEncodeError:
                out.append("\\u%d?" % ord(ch))
    return "".join(out)


def rtf_inline(text):
    """*bold* and _italic_ spans become groups; everything else is escaped text."""
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch in "*_":
            end = text.find(ch, i + 1)
            if end > i:
                word = "\\b" if ch == "*" else "\\i"
                out.append("{" + word + " " + rtf_escape(text[i + 1:end]) + "}")
                i = end + 1
                continue
        out.append(rtf_escape(ch))
        i += 1
    return "".join(out)


def rtf_document(title, blocks):
    head = ("{\\rtf1\\ansi\\ansicpg1251\\deff0"
            "{\\fonttbl{\\f0\\fswiss\\fcharset204 DejaVu Sans;}}"
            "{\\colortbl;\\red0\\green60\\blue160;\\red170\\green20\\blue20;\\red0\\green110\\blue40;}"
            "{\\*\\generator Orbilux make_data.py;}\r\n"
            "\\f0\\fs18\r\n")
    body = ["{\\fs24\\b\\cf1 " + rtf_escape(title) + "}\\par\r\n"]
    for block in blocks:
        kind = block[0]
        if kind == "h":
            body.append("\\par{\\fs20\\b\\cf2 " + rtf_escape(block[1]) + "}\\par\r\n")
        elif kind == "p":
            body.append(rtf_inline(block[1]) + "\\par\r\n")
        elif kind == "li":
            body.append(rtf_escape("\u2022 ") + rtf_inline(block[1]) + "\\par\r\n")
        elif kind == "hk":
            body.append("{\\b\\cf3 " + rtf_escape(block[1]) + "}\\line "
                        + rtf_inline(block[2]) + "\\par\r\n")
        elif kind == "ver":
            body.append("\\par{\\b\\ul " + rtf_escape(block[1]) + "}\\par\r\n")
    return head + "".join(body) + "}\r\n"


def write_rtf(name, title, blocks):
    text = rtf_document(title, blocks)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode("ascii"))


EN_AUTHORS = ("Orbilux 2.14", [
    ("p", "A colour-music controller: the sound of your computer becomes light."),
    ("h", "Made by"),
    ("p", "*Orbilux lights*"),
    ("p", "Program, effects, pictures and help texts."),
    ("h", "What it drives"),
    ("li", "an 18-channel USB light controller"),
    ("li", "up to 12 lamps on the parallel port"),
    ("li", "the Num, Caps and Scroll Lock lamps"),
    ("h", "Thanks"),
    ("p", "To everyone who sent effects, translations and bug reports, and to the people who "
          "dance under the lamps."),
    ("p", "_The program comes with no warranty. Mind the mains voltage when you build lamps._"),
])

RU_AUTHORS = ("Orbilux 2.14", [
    ("p", "Цветомузыкальная приставка: звук компьютера превращается в свет."),
    ("h", "Разработка"),
    ("p", "*Orbilux lights*"),
    ("p", "Программа, эффекты, картинки и тексты справки."),
    ("h", "Что она зажигает"),
    ("li", "18-канальный USB-контроллер света"),
    ("li", "до 12 ламп на LPT-порту"),
    ("li", "лампочки Num, Caps и Scroll Lock"),
    ("h", "Благодарности"),
    ("p", "Всем, кто присылал эффекты, переводы и сообщения об ошибках, и всем, кто танцует "
          "под эти огни."),
    ("p", "_Программа поставляется без гарантий. Собирая лампы, помните о сетевом "
          "напряжении._"),
])

EN_HELP = ("Orbilux: how it works", [
    ("p", "Orbilux splits the sound input into 18 frequency bands about 20 times a second; "
          "band 1 (bass) drives channel 1, band 18 (treble) channel 18. When it is quiet, "
          "light effects play instead."),
    ("p", "The program sits in the notification area: a left click on its icon shows the "
          "window, a right click opens the menu."),
    ("h", "Main window"),
    ("hk", "Indicators", "The 18 columns at the top: the lamp shows whether a channel is on, "
           "the bar shows its band's level. Right-click an indicator to pick its lamp colour."),
    ("hk", "Threshold sliders", "Under each indicator. In Manual mode a channel lights when its "
           "band rises above the slider. The tooltip gives the band's frequency. The \"0\" "
           "button puts every slider in the middle."),
    ("hk", "Level", "Left slider under the thresholds: overall gain of the sound."),
    ("hk", "AGC", "Right slider: in Auto mode, how many cycles pass before the thresholds "
           "drop back to the music. Small = lively, large = calm."),
    ("hk", "Brightness, Step", "The second row of sliders; sent to the USB controller."),
    ("hk", "Mode", "None: effects only. Manual: your thresholds. Auto: thresholds follow "
           "the music. Random: random lamps. Level 1: a bar of lamps grows with the "
           "loudness. Level 2: three lamps move with the loudness."),
    ("hk", "Effect list", "The running-light effect for quiet moments (and for mode None). "
           "The last entry picks effects at random."),
    ("hk", "Effect speed", "Top left, 0 (fast) to 5 (slow). An effect may bring its own speed."),
    ("hk", "Folder button", "Loads another effects file (*.sdu)."),
    ("hk", "<  >", "Shows or hides the wide part of the window."),
    ("h", "Wide part"),
    ("hk", "Pin routes", "PD0 to PC5 are the 18 outputs of the USB controller; each list "
           "picks the channel that drives that pin."),
    ("hk", "Presets", "A preset keeps level, AGC, brightness, step, mode, effect, effects "
           "file and speed. It is saved when you switch to another one and at exit."),
    ("hk", "Language", "Interface language; the help texts follow it."),
    ("hk", "LPT", "Lamps on the parallel port, channels 4 to 15; see the wiring diagram in "
           "the menu."),
    ("hk", "Keys", "Num, Caps and Scroll Lock blink with the low, middle and high tones. "
           "Careful: Caps Lock really toggles while you type."),
    ("hk", "Invert", "Swaps on and off on every output."),
    ("hk", "Floppy / red cross", "Start Orbilux when you log in / no longer."),
    ("hk", "USBON / USBOFF", "Whether the USB controller is connected."),
    ("h", "Network lights"),
    ("p", "The 18 channels also light lamps on the network: LED strips on WLED controllers "
          "(DDP), DMX fixtures behind an Art-Net or sACN node, and the DMX interfaces of OLA's "
          "daemon olad. Choose *Network lights…* in the icon's menu."),
    ("hk", "Outputs", "One entry an output. The protocol comes first; only the fields it uses "
           "are shown, each with its unit and range. Hold the mouse over a field to read what "
           "it means. A wrong value is refused as you type; the status names every problem of "
           "the output at once, and each wrong field is marked."),
    ("hk", "WLED strip", "DDP and the strip's address. Pixels *auto* (the default) shares the "
           "strip's whole length, as the WLED reports it, among the 18 channels: 60 LEDs give "
           "six channels of 4 and twelve of 3, spread evenly (3 a channel until the WLED has "
           "answered). A number is the LEDs a channel. Nothing is sent past the strip's end; the "
           "status says so when Pixels asks for more LEDs than the strip has."),
    ("hk", "Art-Net, sACN node", "The node's address (sACN may have none: multicast), its "
           "universe, the first slot and the layout: one slot a channel, or three (RGB)."),
    ("hk", "Priority", "sACN, 0 to 200. A receiver takes the whole universe from the source of "
           "highest priority: above a console at 100, the console loses every slot of that "
           "universe, not only the 18."),
    ("hk", "OLA", "The universe patched to your DMX interface in olad."),
    ("hk", "Order", "Forward, reverse, or mirror (channel 1 at both ends of the strip, 18 in the "
           "middle), for DDP and the RGB layouts."),
    ("hk", "Picture", "Which LEDs or slots each channel lights, in its lamp's colour, and what "
           "stays dark."),
    ("hk", "Test", "Lights each channel in turn on the outputs as the dialog shows them, saved "
           "or not, or on the selected output alone; the dialog says which channel is lit. "
           "Press it again, or close the dialog, to stop."),
    ("hk", "Identify", "The selected output's lights flash white three times, so you see which "
           "fixture it is."),
    ("hk", "Find", "Starts looking as its window opens: WLED strips over mDNS and Art-Net "
           "nodes that answer a poll, at most 5 s; again when you choose another interface or "
           "press Find. A bar moves while it looks; then it says how many lights answered. A "
           "light the dialog already has is marked _added_. *Add* (or a double click) adds each "
           "chosen light once, also one that answered twice or by two protocols: a strip as DDP "
           "with Pixels auto, a node as Art-Net with its universe."),
    ("hk", "Save", "Writes network.dat and runs the outputs at once. When an output has a "
           "problem, Save asks whether to save anyway (that output stays inactive) or go back. "
           "Closing the dialog, or Exit in the tray menu, with changes not saved asks whether to "
           "save them, discard them or go back; a kill (SIGTERM) cannot ask: it discards them "
           "and says so in the log."),
    ("h", "Hot keys"),
    ("p", "They work in any program:"),
    ("li", "*Shift+Alt+F6*: next preset"),
    ("li", "*Shift+Alt+F7*: next mode"),
    ("li", "*Shift+Alt+F8*: next effect"),
    ("h", "Sound for WLED strips"),
    ("p", "An output with the protocol Sound sync (Network lights in the menu) sends the sound "
          "itself, 40 times a second, to every WLED on the network (or to the one in Host, or "
          "to each address in Targets, for Wi-Fi that drops multicast): each strip then runs "
          "its own sound-reactive effects, such as GEQ, Freqwave, Gravimeter or Ripple Peak, "
          "with the computer's music. On the WLED: Config, Usermods, AudioReactive: tick "
          "Enabled, set the Sync mode to Receive and the port to the output's Port (11988). The "
          "channels and modes do not change what it sends. The status says of each WLED in Host "
          "or Targets whether it receives the sound or is not set to receive."),
    ("p", "Only a WLED built with the audio-reactive usermod can receive: in WLED 0.14 its own "
          "ESP32 build with it (the default ESP32 build lacks it), from WLED 0.15 the default "
          "ESP32 build; an ESP8266 only receives (it cannot send), from 0.15."),
    ("h", "Sound and lights in step"),
    ("p", "The program hears the music as the output takes it, before the speakers play it; "
          "Bluetooth speakers play it 100 to 250 ms later, so the lights can run ahead of what "
          "you hear. *Sound and lights in step…* in the tray menu:"),
    ("li", "*Auto*: the sound server says how late the speakers are, and the lights are to wait "
           "that long less the program's own time from the sound to its lights (about 55 ms, "
           "most of it the analysis). With wired speakers nothing needs to wait."),
    ("li", "*By hand*: the whole wait in milliseconds, 0 to 2000."),
    ("li", "*Trim*: -250 to +500 ms added in Auto."),
    ("li", "*Check the timing*: a click once a second and every light flashing white when it "
           "should be heard. Move the trim until they meet, then *Save*. It stops by itself "
           "after 30 s."),
    ("h", "Remote on your phone"),
    ("p", "*Remote on phone…* in the tray menu (and the window's right-click menu) opens its "
          "window. Tick *Remote on*, then point the phone's camera at the QR code: the page shows "
          "the 18 lamps and the input level live, the preset, mode and effect lists, the Next "
          "buttons and the sound input."),
    ("li", "*Only this computer*: a browser on this computer only (the address 127.0.0.1)."),
    ("li", "*Phones on my network*: phones on the same network reach it too. It is plain HTTP: "
           "anyone on this network who sees the QR code can use it."),
    ("li", "*Forget phones*: a new code; every phone paired so far is out until it scans again."),
    ("p", "The code carries a secret kept in remote.key (readable by you only); the page keeps "
          "it in a cookie. Ten wrong secrets from one address in a minute make that address "
          "wait a minute. The port is 8431 (RemotePort in setting.dat)."),
    ("h", "Files"),
    ("p", "Plain text in the program's folder (for an installed program: ~/.config/orbilux); "
          "lines beginning with \";\" are comments."),
    ("li", "*setting.dat*: window place, device VID and PID, thresholds, pin routes, switches, "
           "preset and language"),
    ("li", "*LedColor.dat*: lamp colours"),
    ("li", "*network.dat*: the network lights"),
    ("li", "*.patt*: presets"),
    ("li", "*.lng*: languages"),
    ("li", "*.sdu*: light effects"),
])

RU_HELP = ("Orbilux: как это работает", [
    ("p", "Orbilux делит звук со входа на 18 полос частот примерно 20 раз в секунду; полоса 1 "
          "(басы) управляет каналом 1, полоса 18 (верха) каналом 18. В тишине вместо музыки "
          "играют световые эффекты."),
    ("p", "Программа живёт в области уведомлений: щелчок левой кнопкой по значку открывает "
          "окно, правой кнопкой меню."),
    ("h", "Главное окно"),
    ("hk", "Индикаторы", "18 столбиков вверху: лампа показывает, включён ли канал, столбик "
           "уровень его полосы. Правый щелчок по индикатору выбирает цвет лампы."),
    ("hk", "Пороги", "Движки под индикаторами. В ручном режиме канал горит, когда уровень "
           "полосы выше движка. Подсказка показывает частоту полосы. Кнопка \"0\" ставит все "
           "движки в среднее положение."),
    ("hk", "Уровень", "Левый движок под порогами: общее усиление звука."),
    ("hk", "АРУ", "Правый движок: в режиме Авто через сколько циклов пороги опускаются к "
           "музыке. Меньше живее, больше спокойнее."),
    ("hk", "Яркость, Шаг", "Второй ряд движков; передаются USB-контроллеру."),
    ("hk", "Режим", "Нету: только эффекты. Ручной: ваши пороги. Авто: пороги следуют за "
           "музыкой. Случайный: лампы вразнобой. Уровень 1: столбик ламп растёт с "
           "громкостью. Уровень 2: три лампы бегут за громкостью."),
    ("hk", "Бегущий огонь", "Эффект для пауз (и для режима Нету). Последний пункт выбирает "
           "эффекты случайно."),
    ("hk", "Скорость эффектов", "Слева вверху, от 0 (быстро) до 5 (медленно). Эффект может "
           "задать свою скорость."),
    ("hk", "Кнопка с папкой", "Загружает другой файл эффектов (*.sdu)."),
    ("hk", "<  >", "Открывает и закрывает дополнительные настройки."),
    ("h", "Дополнительные настройки"),
    ("hk", "Выходы", "PD0 ... PC5: 18 выходов USB-контроллера; в списке рядом выбирается "
           "канал для этого выхода."),
    ("hk", "Предустановки", "Хранят уровень, АРУ, яркость, шаг, режим, эффект, файл эффектов "
           "и скорость. Сохраняются при переходе на другую и при выходе."),
    ("hk", "Язык", "Язык программы; тексты справки следуют за ним."),
    ("hk", "LPT", "Лампы на LPT-порту, каналы с 4 по 15; схема есть в меню."),
    ("hk", "Клава", "Num, Caps и Scroll Lock мигают с низкими, средними и высокими тонами. "
           "Осторожно: Caps Lock переключается по-настоящему."),
    ("hk", "Инверсия", "Меняет местами включено и выключено на всех выходах."),
    ("hk", "Дискета / красный крест", "Запускать Orbilux при входе в систему / не запускать."),
    ("hk", "USBON / USBOFF", "Подключён ли USB-контроллер."),
    ("h", "Сетевые светильники"),
    ("p", "18 каналов зажигают и светильники в сети: светодиодные ленты на контроллерах WLED "
          "(DDP), DMX-приборы за узлами Art-Net и sACN и DMX-интерфейсы службы OLA (olad). "
          "Выберите *Сетевые светильники…* в меню значка."),
    ("hk", "Выходы", "Запись на каждый выход. Сначала протокол; видны только поля, которыми "
           "он пользуется, каждое с единицами и пределами. Наведите мышь на поле, чтобы "
           "прочесть, что оно значит. Неверное значение не вводится; состояние называет сразу "
           "все ошибки выхода, а каждое неверное поле отмечено."),
    ("hk", "Лента WLED", "DDP и адрес ленты. Светодиодов на канал *auto* (так по умолчанию) "
           "делит всю длину ленты, как её сообщает WLED, между 18 каналами: 60 светодиодов "
           "дают шесть каналов по 4 и двенадцать по 3, вперемежку (по 3 на канал, пока WLED не "
           "ответил). Число: столько светодиодов на канал. Дальше конца ленты ничего не "
           "передаётся; если светодиодов на канал просят больше, чем есть в ленте, состояние "
           "так и скажет."),
    ("hk", "Узел Art-Net, sACN", "Адрес узла (у sACN можно без адреса: групповая рассылка), "
           "его вселенная, первый канал DMX и раскладка: один канал DMX на канал или три (RGB)."),
    ("hk", "Приоритет", "sACN, от 0 до 200. Приёмник берёт всю вселенную у источника со "
           "старшим приоритетом: выше пульта со 100 пульт теряет все каналы этой вселенной, не "
           "только 18."),
    ("hk", "OLA", "Вселенная, назначенная вашему DMX-интерфейсу в olad."),
    ("hk", "Порядок", "Прямой, обратный или зеркальный (канал 1 на обоих концах ленты, 18 в "
           "середине), для DDP и раскладки RGB."),
    ("hk", "Картинка", "Какие светодиоды или каналы DMX зажигает каждый канал, цветом его "
           "лампы, и что остаётся тёмным."),
    ("hk", "Проверка", "Зажигает каналы по очереди на выходах, как они в окне, сохранены или "
           "нет, или только на выбранном выходе; окно показывает, какой канал горит. Нажмите "
           "ещё раз или закройте окно, чтобы остановить."),
    ("hk", "Опознать", "Светильники выбранного выхода трижды вспыхивают белым: видно, какой "
           "это прибор."),
    ("hk", "Найти", "Поиск начинается, как только открывается его окно: ленты WLED через mDNS и "
           "узлы Art-Net, ответившие на опрос, не дольше 5 с; снова, если выбрать другой "
           "интерфейс или нажать «Найти». Пока идёт поиск, бежит полоса; потом окно говорит, "
           "сколько светильников ответило. Светильник, который уже есть в окне выходов, "
           "отмечен _добавлен_. *Добавить* (или двойной щелчок) добавляет каждый выбранный "
           "светильник один раз, даже если он ответил дважды или по двум протоколам: ленту как "
           "DDP с auto, узел как Art-Net с его вселенной."),
    ("hk", "Сохранить", "Записывает network.dat и сразу запускает выходы. Если у выхода есть "
           "ошибка, окно спросит, сохранить ли всё равно (этот выход не будет работать) или "
           "вернуться. При закрытии окна или выходе из программы через меню значка с "
           "несохранёнными изменениями окно спросит, сохранить их, не сохранять или вернуться; "
           "kill (SIGTERM) спросить не может: изменения пропадают, и журнал об этом пишет."),
    ("h", "Горячие клавиши"),
    ("p", "Работают в любой программе:"),
    ("li", "*Shift+Alt+F6*: следующая предустановка"),
    ("li", "*Shift+Alt+F7*: следующий режим"),
    ("li", "*Shift+Alt+F8*: следующий эффект"),
    ("h", "Звук для лент WLED"),
    ("p", "Выход с протоколом Sound sync (Сетевые светильники в меню) передаёт сам звук, 40 раз "
          "в секунду, всем WLED в сети (или одному, указанному в поле Адрес, или каждому из поля "
          "Адресаты — для Wi-Fi, которая теряет multicast): каждая лента сама играет свои "
          "звуковые эффекты, например GEQ, Freqwave, Gravimeter или Ripple Peak, под музыку "
          "компьютера. В WLED: Config, Usermods, AudioReactive: отметьте Enabled, поставьте "
          "режим Sync на Receive и порт, равный полю Порт выхода (11988). Каналы и режимы на то, "
          "что он передаёт, не влияют. Состояние говорит о каждом WLED из полей Адрес и "
          "Адресаты, принимает ли он звук или не настроен на приём."),
    ("p", "Принимать может только WLED, собранный с модулем audio-reactive: в WLED 0.14 — его "
          "отдельная сборка для ESP32 (в обычной сборке ESP32 модуля нет), с WLED 0.15 — обычная "
          "сборка ESP32; ESP8266 только принимает (передавать не может), с 0.15."),
    ("h", "Звук и свет в такт"),
    ("p", "Программа слышит музыку, когда её принимает выход, раньше, чем её сыграют колонки; "
          "Bluetooth-колонки играют на 100-250 мс позже, и свет может обгонять то, что слышно. "
          "*Звук и свет в такт…* в меню значка:"),
    ("li", "*Авто*: звуковой сервер сообщает, насколько запаздывают колонки, и свет должен "
           "ждать столько же минус время самой программы от звука до света (около 55 мс, "
           "большая часть из них на анализ). С проводными колонками ждать нечего."),
    ("li", "*Вручную*: вся задержка в миллисекундах, от 0 до 2000."),
    ("li", "*Поправка*: от -250 до +500 мс, прибавляется в режиме Авто."),
    ("li", "*Проверить синхронность*: раз в секунду щелчок, и все лампы вспыхивают белым, когда "
           "его должно быть слышно. Двигайте поправку, пока они не совпадут, затем *Сохранить*. "
           "Проверка сама кончается через 30 с."),
    ("h", "Пульт на телефоне"),
    ("p", "*Пульт на телефоне…* в меню значка (и в меню правой кнопки окна) открывает его окно. "
          "Отметьте *Пульт включён* и наведите камеру телефона на QR-код: страница показывает "
          "18 ламп и уровень входа вживую, списки пресетов, режимов и эффектов, кнопки "
          "«Следующий» и источник звука."),
    ("li", "*Только этот компьютер*: только браузер на этом компьютере (адрес 127.0.0.1)."),
    ("li", "*Телефоны в моей сети*: к нему подключаются и телефоны из той же сети. Это обычный "
           "HTTP: любой в этой сети, кто увидит QR-код, сможет им пользоваться."),
    ("li", "*Забыть телефоны*: новый код; все подключённые телефоны отключены, пока не "
           "отсканируют его снова."),
    ("p", "Код несёт секрет, который хранится в remote.key (его читаете только вы); страница "
          "держит его в cookie. Десять неверных секретов с одного адреса за минуту — и этот "
          "адрес ждёт минуту. Порт 8431 (RemotePort в setting.dat)."),
    ("h", "Файлы"),
    ("p", "Обычный текст в папке программы (у установленной программы: ~/.config/orbilux); "
          "строки с \";\" в начале это комментарии."),
    ("li", "*setting.dat*: место окна, VID и PID контроллера, пороги, выходы, переключатели, "
           "предустановка и язык"),
    ("li", "*LedColor.dat*: цвета ламп"),
    ("li", "*network.dat*: сетевые светильники"),
    ("li", "*.patt*: предустановки"),
    ("li", "*.lng*: языки"),
    ("li", "*.sdu*: световые эффекты"),
])

EN_HISTORY = ("Orbilux: version history", [
    ("ver", "2.14"),
    ("li", "Runs on Linux: sound through PulseAudio or PipeWire, the USB controller through "
           "hidraw, the parallel port through ppdev."),
    ("li", "Autostart at log-in from the floppy button."),
    ("ver", "2.12"),
    ("li", "Hot keys Shift+Alt+F6, F7 and F8."),
    ("li", "Effects may set their own speed."),
    ("ver", "2.10"),
    ("li", "Mode Level 2 and the Invert switch."),
    ("ver", "2.8"),
    ("li", "Presets."),
    ("li", "Right click on an indicator picks the lamp colour."),
    ("ver", "2.5"),
    ("li", "Language files; English texts."),
    ("ver", "2.0"),
    ("li", "The 18-channel USB light controller with pin routes, brightness and step."),
    ("ver", "1.5"),
    ("li", "Keyboard lamps; the Auto and Random modes."),
    ("ver", "1.0"),
    ("li", "First version: 12 lamps on the parallel port, Manual mode, running lights."),
])

RU_HISTORY = ("Orbilux: история версий", [
    ("ver", "2.14"),
    ("li", "Работает в Linux: звук через PulseAudio или PipeWire, USB-контроллер через hidraw, "
           "LPT-порт через ppdev."),
    ("li", "Автозапуск при входе в систему кнопкой с дискетой."),
    ("ver", "2.12"),
    ("li", "Горячие клавиши Shift+Alt+F6, F7 и F8."),
    ("li", "Эффекты могут задавать свою скорость."),
    ("ver", "2.10"),
    ("li", "Режим Уровень 2 и переключатель Инверсия."),
    ("ver", "2.8"),
    ("li", "Предустановки."),
    ("li", "Правый щелчок по индикатору выбирает цвет лампы."),
    ("ver", "2.5"),
    ("li", "Языковые файлы; английские тексты."),
    ("ver", "2.0"),
    ("li", "18-канальный USB-контроллер света: выходы, яркость и шаг."),
    ("ver", "1.5"),
    ("li", "Лампочки клавиатуры; режимы Авто и Случайный."),
    ("ver", "1.0"),
    ("li", "Первая версия: 12 ламп на LPT-порту, ручной режим, бегущий огонь."),
])


def main():
    write_language("Russian.lng", "Orbilux: русский язык", RUSSIAN)
    write_language("English.lng", "Orbilux: English texts", ENGLISH)
    write_presets()
    write_settings()
    write_colours()
    # The empty language name speaks the built-in Russian, so it gets the Russian texts.
    for prefix, texts in (("Russian", "ru"), ("English", "en"), ("", "ru")):
        docs = {"ru": (RU_AUTHORS, RU_HELP, RU_HISTORY), "en": (EN_AUTHORS, EN_HELP, EN_HISTORY)}
        authors, help_text, history = docs[texts]
        write_rtf(prefix + "_avtori.rtf", *authors)
        write_rtf(prefix + "_spravka.rtf", *help_text)
        write_rtf(prefix + "_histori.rtf", *history)


if __name__ == "__main__":
    main()
