// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/network_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "model/net_protocol.h"
#include "qt/find_lights_window.h"
#include "qt/interface_choice.h"
#include "qt/layout_picture.h"
#include "qt/network_status_text.h"
#include "qt/qt_text.h"

namespace orbilux {
namespace {

constexpr const char* kProtocolLabelKey = "ac63";
constexpr const char* kProtocolTipKey = "ac179";
constexpr const char* kStatusTipKey = "ac121";
constexpr const char* kNotSavedKey = "ac131";
constexpr const char* kRangeKey = "ac107";      // "(%1 to %2)"
constexpr const char* kRangeTipKey = "ac125";   // "Range: %1 to %2"
constexpr const char* kMulticastKey = "ac104";  // the name of an output without a host
// The list's share of the width beside the details, and the least widths (logical pixels) that
// still fit a 640-wide screen with the dialog's margins.
constexpr int kListStretch = 2;
constexpr int kDetailsStretch = 3;
constexpr int kListMinWidth = 200;
constexpr int kDetailsMinWidth = 360;
constexpr int kMarkSize = 12;    // the status mark's diameter, pixels
constexpr int kItemPadding = 4;  // around an item's mark and text, pixels
// The dialog's first size, never more than the screen's.
constexpr int kStartWidth = 960;
constexpr int kStartHeight = 660;

QString Latin(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

size_t At(int row) {
    return static_cast<size_t>(row);
}

QString ObjectName(const char* what, const NetKey& key) {
    return QStringLiteral("network-%1-%2").arg(QLatin1String(what), Latin(key.name));
}

// The unit a field is labelled with: the protocol's own, else the key's.
std::string_view UnitOf(const NetKey& key, const NetKeyUse* use) {
    return use != nullptr && !use->unit.empty() ? use->unit : key.unit;
}

// Whether any protocol takes a number below 0 for `key` (Delay): the field lets "-" be typed.
bool TakesNegative(const NetKey& key) {
    for (const NetProtocolSpec* spec : NetProtocols()) {
        const NetKeyUse* use = FindKey(*spec, key);
        if (use != nullptr && use->min < 0) {
            return true;
        }
    }
    return false;
}

QIcon MarkIcon(RowMark mark) {
    QPixmap pixmap(kMarkSize, kMarkSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = mark == RowMark::Sending   ? QColor(40, 160, 60)
                          : mark == RowMark::Problem ? QColor(210, 40, 40)
                                                     : QColor(150, 150, 150);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    p.drawEllipse(QRectF(0.5, 0.5, kMarkSize - 1, kMarkSize - 1));
    return QIcon(pixmap);
}

// A button's tooltip with its shortcut.
QString WithShortcut(const QString& tip, const QKeySequence& keys) {
    const QString shown = keys.toString(QKeySequence::NativeText);
    return tip.isEmpty() ? shown : tip + QStringLiteral(" (") + shown + QLatin1Char(')');
}

// The list's items: the status mark, then the title and the status wrapped at the list's width
// (a plain list view sizes an item by its unwrapped text, and a long status would run off the
// right edge), each item as tall as its text needs.
class StatusItems final : public QStyledItemDelegate {
  public:
    explicit StatusItems(QListView* view) : QStyledItemDelegate(view), view_(view) {}

    // Where an item `width` wide draws its text.
    static QRect TextRect(const QRect& item) {
        return item.adjusted(kItemPadding + kMarkSize + kItemPadding, kItemPadding, -kItemPadding,
                             -kItemPadding);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = view_->viewport()->width();
        const QRect text = TextRect(QRect(0, 0, width, 1 << 20));
        const QRect needs = option.fontMetrics.boundingRect(text, Qt::TextWordWrap,
                                                            index.data(Qt::DisplayRole).toString());
        return {width, std::max(needs.height(), kMarkSize) + 2 * kItemPadding};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = o.text;
        const QIcon mark = o.icon;
        o.text.clear();
        o.icon = QIcon();
        o.features &= ~QStyleOptionViewItem::HasDecoration;
        // The background, selection and focus as the style draws them; the rest here.
        view_->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, view_);
        const QRect r = option.rect;
        mark.paint(painter, QRect(r.left() + kItemPadding, r.center().y() - kMarkSize / 2,
                                  kMarkSize, kMarkSize));
        painter->save();
        painter->setPen(option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(TextRect(r), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

  private:
    QListView* view_;
};

}  // namespace

NetworkDialog::NetworkDialog(NetworkSetupControl& control, Texts texts, QWidget* parent)
    : QDialog(parent), control_(control), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("network-dialog"));
    QString title = Text("ac62");
    title.remove(QChar(0x2026));
    setWindowTitle(title.trimmed());

    // Made in the order Tab goes through them: the list, the fields, the buttons.
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("network-outputs"));
    list_->setTextElideMode(Qt::ElideNone);
    list_->setResizeMode(QListView::Adjust);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMinimumWidth(kListMinWidth);
    list_->setItemDelegate(new StatusItems(list_));
    list_->viewport()->installEventFilter(this);  // a new width wraps the items anew
    list_->setToolTip(Text(kStatusTipKey));
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        ShowDetails();
        UpdatePicture();
    });

    details_scroll_ = new QScrollArea(this);
    details_scroll_->setObjectName(QStringLiteral("network-details"));
    details_scroll_->setWidgetResizable(true);
    details_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    details_scroll_->setFrameShape(QFrame::NoFrame);
    details_scroll_->setMinimumWidth(kDetailsMinWidth);
    details_scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to its fields, not to it
    details_ = new QWidget(details_scroll_);
    auto* grid = new QGridLayout(details_);
    grid->setColumnStretch(1, 1);
    auto* protocol_label = new QLabel(Text(kProtocolLabelKey), details_);
    protocol_ = new QComboBox(details_);
    protocol_->setObjectName(QStringLiteral("network-field-Protocol"));
    protocol_->setToolTip(Text(kProtocolTipKey));
    protocol_label->setBuddy(protocol_);
    grid->addWidget(protocol_label, 0, 0);
    grid->addWidget(protocol_, 0, 1);
    connect(protocol_, &QComboBox::currentIndexChanged, this, &NetworkDialog::OnProtocol);
    for (const NetKey* key : NetworkOutputsEdit::Keys()) {
        BuildField(*key, details_);
        const KeyWidgets& w = fields_[key];
        const int row = grid->rowCount();
        grid->addWidget(w.label, row, 0, Qt::AlignTop);
        grid->addWidget(w.field, row, 1);
        grid->addWidget(w.help, row + 1, 0, 1, 2);  // under both: more room on a narrow screen
    }
    grid->setRowStretch(grid->rowCount(), 1);
    details_scroll_->setWidget(details_);
    // Tab to a field below the fold scrolls it into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && details_->isAncestorOf(now)) {
            details_scroll_->ensureWidgetVisible(now);
        }
    });

    picture_ = new LayoutPicture(this);
    picture_caption_ = new QLabel(this);
    picture_caption_->setObjectName(QStringLiteral("network-layout-caption"));
    picture_caption_->setWordWrap(true);

    auto* add = new QPushButton(Text("ac72"), this);
    auto* remove = new QPushButton(Text("ac73"), this);
    test_ = new QPushButton(Text("ac74"), this);
    test_one_ = new QPushButton(Text("ac221"), this);
    identify_ = new QPushButton(Text("ac223"), this);
    auto* find = new QPushButton(Text("ac145"), this);
    auto* save = new QPushButton(Text("ac75"), this);
    auto* close = new QPushButton(Text("ac76"), this);
    add->setObjectName(QStringLiteral("network-add"));
    remove->setObjectName(QStringLiteral("network-remove"));
    test_->setObjectName(QStringLiteral("network-test"));
    test_one_->setObjectName(QStringLiteral("network-test-one"));
    identify_->setObjectName(QStringLiteral("network-identify"));
    find->setObjectName(QStringLiteral("network-find"));
    save->setObjectName(QStringLiteral("network-save"));
    close->setObjectName(QStringLiteral("network-close"));
    for (QPushButton* b : {add, remove, test_, test_one_, identify_, find, save, close}) {
        b->setAutoDefault(false);
    }
    // A shortcut on every button; Delete only in the list, where it cannot eat a typed letter.
    const struct {
        QPushButton* button;
        QKeySequence keys;
        QString tip;
    } shortcuts[] = {
        {add, QKeySequence(Qt::Key_Insert), QString()},
        {test_, QKeySequence(Qt::CTRL | Qt::Key_T), Text("ac180")},
        {test_one_, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), Text("ac222")},
        {identify_, QKeySequence(Qt::CTRL | Qt::Key_I), Text("ac224")},
        {find, QKeySequence(Qt::CTRL | Qt::Key_F), QString()},
        {save, QKeySequence::Save, QString()},
    };
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(s.keys, this);
        connect(shortcut, &QShortcut::activated, s.button, &QPushButton::click);
        s.button->setToolTip(WithShortcut(s.tip, s.keys));
    }
    auto* delete_row = new QShortcut(QKeySequence::Delete, list_);
    delete_row->setContext(Qt::WidgetShortcut);
    connect(delete_row, &QShortcut::activated, remove, &QPushButton::click);
    remove->setToolTip(WithShortcut(QString(), QKeySequence(QKeySequence::Delete)));

    connect(add, &QPushButton::clicked, this, [this] {
        edit_.Add(NewConfig(*NetProtocols().front()));
        AddItem();
        list_->setCurrentRow(list_->count() - 1);
        RefreshStatus();
        protocol_->setFocus();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = Current();
        if (row >= 0) {
            edit_.Remove(At(row));
            delete list_->takeItem(row);
            RefreshStatus();
            ShowDetails();
        }
    });
    connect(test_, &QPushButton::clicked, this, [this] { StartTest(Testing::All); });
    connect(test_one_, &QPushButton::clicked, this, [this] { StartTest(Testing::One); });
    connect(identify_, &QPushButton::clicked, this, [this] { StartTest(Testing::Identify); });
    connect(find, &QPushButton::clicked, this, [this] {
        auto* w = new FindLightsWindow(
            control_, [this](std::string_view key) { return Text(key); },
            [this] { return Entries(); },
            [this](const NetworkOutputConfig& c) {
                // A WLED found while a sound-sync row is chosen becomes one of its Targets.
                if (const int row = Current(); row >= 0 && edit_.AddTarget(At(row), c)) {
                    RefreshStatus();
                    ShowDetails();
                    return;
                }
                edit_.Add(c);
                AddItem();
                RefreshStatus();
            },
            this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    connect(save, &QPushButton::clicked, this, [this] { (void)Save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    test_state_ = new QLabel(this);
    test_state_->setObjectName(QStringLiteral("network-test-state"));
    test_state_->setWordWrap(true);

    // Left the list; right the details and under them the picture. Two rows of buttons and
    // labels that wrap: the dialog stays whole on a screen 640 logical pixels wide (1280 at
    // scale 2) in either language.
    auto* right = new QVBoxLayout;
    right->addWidget(details_scroll_, 1);
    right->addWidget(picture_);
    right->addWidget(picture_caption_);
    auto* panes = new QHBoxLayout;
    panes->addWidget(list_, kListStretch);
    panes->addLayout(right, kDetailsStretch);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, test_, test_one_, identify_, find}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* ending = new QHBoxLayout;
    ending->addWidget(test_state_, 1);
    ending->addWidget(save);
    ending->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);
    layout->addLayout(ending);
    QSize size(kStartWidth, kStartHeight);
    if (const QScreen* s = screen()) {
        size = size.boundedTo(s->availableGeometry().size());
    }
    resize(size);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &NetworkDialog::RefreshStatus);
    timer_->start(kNetworkStatusRefreshMs);
    test_timer_ = new QTimer(this);
    test_timer_->setInterval(kNetworkTestPollMs);
    connect(test_timer_, &QTimer::timeout, this, &NetworkDialog::PollTest);
    Reload();
}

NetworkDialog::~NetworkDialog() {
    if (testing_ != Testing::None) {
        control_.StopTest();
    }
}

QString NetworkDialog::Text(std::string_view key) const {
    return NetworkText(texts_, key);
}

int NetworkDialog::Current() const {
    const int row = list_->currentRow();
    return row >= 0 && At(row) < edit_.Size() ? row : -1;
}

QWidget* NetworkDialog::Field(const NetKey& key) const {
    const auto it = fields_.find(&key);
    return it != fields_.end() ? it->second.field : nullptr;
}

QLabel* NetworkDialog::FieldLabel(const NetKey& key) const {
    const auto it = fields_.find(&key);
    return it != fields_.end() ? it->second.label : nullptr;
}

QLabel* NetworkDialog::FieldHelp(const NetKey& key) const {
    const auto it = fields_.find(&key);
    return it != fields_.end() ? it->second.help : nullptr;
}

void NetworkDialog::BuildField(const NetKey& key, QWidget* parent) {
    KeyWidgets w;
    w.label = new QLabel(parent);
    w.label->setObjectName(ObjectName("label", key));
    w.label->setWordWrap(true);
    w.help = new QLabel(parent);
    w.help->setObjectName(ObjectName("help", key));
    w.help->setWordWrap(true);
    w.help->setForegroundRole(QPalette::PlaceholderText);
    QFont small = w.help->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    w.help->setFont(small);
    const NetKey* k = &key;
    if (key.kind == KeyKind::Flag) {
        auto* box = new QCheckBox(parent);
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            OnValue(*k, on ? QStringLiteral("1") : QStringLiteral("0"));
        });
        w.field = box;
    } else if (key.kind == KeyKind::Layout || !key.words.empty()) {
        auto* box = new QComboBox(parent);
        if (key.kind == KeyKind::Layout) {
            box->addItems({Text("ac126"), Text("ac127")});
        } else {
            for (std::string_view word_text : key.word_texts) {
                box->addItem(Text(word_text));
            }
        }
        connect(box, &QComboBox::currentIndexChanged, this, [this, k, box](int i) {
            if (i < 0) {
                return;
            }
            if (k->kind == KeyKind::Layout) {
                OnValue(*k, QString::number(i));
            } else if (At(i) < k->words.size()) {
                OnValue(*k, Latin(k->words[At(i)]));
            } else {
                OnValue(*k, box->itemText(i));  // the unknown word it was read with
            }
        });
        w.field = box;
    } else if (&key == &kInterfaceKey) {  // this machine's interfaces to choose from
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItem(QString());
        box->addItems(MulticastInterfaces());
        connect(box, &QComboBox::currentTextChanged, this,
                [this, k](const QString& text) { OnValue(*k, text); });
        w.field = box;
    } else {
        auto* line = new QLineEdit(parent);
        if (key.kind == KeyKind::Number) {
            // Digits only (or the key's word, Pixels' "auto"), so that a letter is refused as it
            // is typed; a field left empty keeps its value.
            QString pattern =
                TakesNegative(key) ? QStringLiteral("-?[0-9]{0,9}") : QStringLiteral("[0-9]{0,9}");
            const QString word = Latin(key.word);
            for (qsizetype n = 1; n <= word.size(); ++n) {
                pattern += QLatin1Char('|') + QRegularExpression::escape(word.left(n));
            }
            line->setValidator(new QRegularExpressionValidator(
                QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), line));
        }
        connect(line, &QLineEdit::textChanged, this,
                [this, k](const QString& text) { OnValue(*k, text); });
        // Once typed, the field shows the value as taken: a number without its sign or spaces,
        // or the old value again when it was no number.
        connect(line, &QLineEdit::editingFinished, this, [this, k, line] {
            const int row = Current();
            if (row < 0 || !line->isVisible() || line->isReadOnly()) {
                return;
            }
            const RowField f = edit_.Field(At(row), *k);
            const QString shown =
                k == &kLengthKey
                    ? (edit_.StripLength(At(row)) > 0 ? QString::number(edit_.StripLength(At(row)))
                                                      : QString())
                    : FromCp1251(f.value);
            if (line->text() != shown) {
                const QSignalBlocker quiet(line);
                line->setText(shown);
            }
        });
        w.field = line;
    }
    w.field->setObjectName(ObjectName("field", key));
    w.label->setBuddy(w.field);
    fields_[&key] = w;
}

void NetworkDialog::AddItem() {
    auto* item = new QListWidgetItem(list_);
    item->setData(kRowMarkRole, static_cast<int>(RowMark::Inactive));
}

void NetworkDialog::ShowDetails() {
    const int row = Current();
    showing_ = true;
    details_->setEnabled(row >= 0);
    {
        const QSignalBlocker quiet(protocol_);
        protocol_->clear();
        if (row >= 0) {
            for (const std::string& name : edit_.ProtocolChoices(At(row))) {
                protocol_->addItem(FromCp1251(name));
            }
            protocol_->setCurrentIndex(static_cast<int>(edit_.ProtocolChoice(At(row))));
        }
    }
    for (const NetKey* key : NetworkOutputsEdit::Keys()) {
        KeyWidgets& w = fields_[key];
        const RowField field = row >= 0 ? edit_.Field(At(row), *key) : RowField{};
        const bool shown = row >= 0 && field.applies;
        w.label->setVisible(shown);
        w.field->setVisible(shown);
        w.help->setVisible(shown);
        if (!shown) {
            continue;
        }
        QString label = Text(key->column);
        label.remove(QLatin1Char(':'));
        if (const std::string_view unit = UnitOf(*key, field.use); !unit.empty()) {
            label += QStringLiteral(", ") + Text(unit);
        }
        QString tip = key->tip.empty() ? QString() : Text(key->tip);
        if (key->kind == KeyKind::Number) {
            label += QLatin1Char(' ') + Text(kRangeKey).arg(field.use->min).arg(field.use->max);
            tip += QLatin1Char('\n') + Text(kRangeTipKey).arg(field.use->min).arg(field.use->max);
        }
        QString value = FromCp1251(field.value);
        bool locked = false;
        if (key == &kLengthKey) {
            const int leds = edit_.StripLength(At(row));
            value = leds > 0 ? QString::number(leds) : QString();
            locked = edit_.StripLengthFromDevice(At(row));
        }
        w.label->setText(label);
        w.help->setText(locked ? Text("ac227") : tip.section(QLatin1Char('\n'), 0, 0));
        w.field->setToolTip(tip);
        w.label->setToolTip(tip);
        const QSignalBlocker quiet(w.field);
        if (auto* box = qobject_cast<QCheckBox*>(w.field)) {
            box->setChecked(value.toInt() != 0);
        } else if (auto* choice = qobject_cast<QComboBox*>(w.field);
                   choice && key->kind == KeyKind::Layout) {
            choice->setCurrentIndex(std::clamp(value.toInt(), 0, 1));
        } else if (choice != nullptr && !key->words.empty()) {
            // An unknown word is offered as it was read, after the known ones.
            while (choice->count() > static_cast<int>(key->words.size())) {
                choice->removeItem(choice->count() - 1);
            }
            int at = -1;
            for (size_t i = 0; i < key->words.size(); ++i) {
                if (value.compare(Latin(key->words[i]), Qt::CaseInsensitive) == 0) {
                    at = static_cast<int>(i);
                }
            }
            if (at < 0) {
                choice->addItem(value);
                at = choice->count() - 1;
            }
            choice->setCurrentIndex(at);
        } else if (choice != nullptr) {
            choice->setCurrentText(value);
        } else if (auto* line = qobject_cast<QLineEdit*>(w.field)) {
            if (line->text() != value) {
                line->setText(value);
            }
            line->setReadOnly(locked);
        }
    }
    showing_ = false;
    RefreshStatus();
}

void NetworkDialog::OnProtocol(int index) {
    const int row = Current();
    if (showing_ || row < 0 || index < 0) {
        return;
    }
    edit_.ChooseProtocol(At(row), static_cast<size_t>(index));
    ShowDetails();
}

void NetworkDialog::OnValue(const NetKey& key, const QString& text) {
    const int row = Current();
    if (showing_ || row < 0) {
        return;
    }
    if (&key == &kLengthKey) {
        if (edit_.StripLengthFromDevice(At(row))) {
            return;
        }
        edit_.SetStripLength(At(row), text.trimmed().toInt());
        // Pixels follows the length.
        if (auto* pixels = qobject_cast<QLineEdit*>(Field(kPixelsKey))) {
            const QSignalBlocker quiet(pixels);
            pixels->setText(FromCp1251(edit_.Field(At(row), kPixelsKey).value));
        }
        RefreshStatus();
        return;
    }
    if (text.trimmed().isEmpty() && key.kind == KeyKind::Number) {
        return;  // half typed: the value stays until a number is there
    }
    if (edit_.SetValue(At(row), key, ToCp1251(text))) {
        RefreshStatus();
    }
}

std::vector<NetworkOutputConfig> NetworkDialog::Entries() const {
    return edit_.Entries();
}

bool NetworkDialog::Changed() const {
    return edit_.Changed();
}

bool NetworkDialog::SaveWithProblemsAllowed() {
    const std::vector<RowStatus> statuses = edit_.Statuses(control_.Reports());
    for (size_t r = 0; r < statuses.size(); ++r) {
        if (statuses[r].problems.empty()) {
            continue;
        }
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        Text("ac177").arg(r + 1).arg(ProblemsText(statuses[r], r)),
                        QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("network-problems"));
        QPushButton* anyway = box.addButton(Text("ac178"), QMessageBox::AcceptRole);
        QPushButton* back = box.addButton(Text("ac112"), QMessageBox::RejectRole);
        anyway->setObjectName(QStringLiteral("network-problems-save"));
        back->setObjectName(QStringLiteral("network-problems-back"));
        box.setDefaultButton(back);
        box.setEscapeButton(back);
        box.exec();
        if (box.clickedButton() != anyway) {
            list_->setCurrentRow(static_cast<int>(r));  // back to the output in error
            return false;
        }
        return true;  // one question for all such rows
    }
    return true;
}

bool NetworkDialog::Save() {
    if (!SaveWithProblemsAllowed()) {
        return false;
    }
    if (testing_ != Testing::None) {
        StopTesting();  // the saved list runs instead
    }
    control_.Save(Entries());
    Reload();
    return true;
}

QString NetworkDialog::ProblemsText(const RowStatus& status, size_t row, ConfigProblem skip) const {
    const NetworkOutputConfig entry = edit_.Entry(row);
    QStringList parts;
    for (const ConfigProblem p : status.problems) {
        if (p == skip) {
            continue;
        }
        QString part = ProblemText(p, entry, texts_);
        if (p == ConfigProblem::OverlapsOutput && status.overlaps != 0) {
            part += QStringLiteral(" %1").arg(status.overlaps);
        }
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

QString NetworkDialog::StatusText(const RowStatus& status, size_t row) const {
    QString text;
    if (status.as_saved) {
        text = NetworkStatusText(*status.report, texts_);
        if (status.report->state == NetState::Invalid) {
            // The program reports the first problem; the row shows them all.
            const QString more = ProblemsText(status, row, status.report->problem);
            if (!more.isEmpty()) {
                text += QStringLiteral("; ") + more;
            }
        }
    } else {
        text = Text(kNotSavedKey);
        const QString problems = ProblemsText(status, row);
        if (!problems.isEmpty()) {
            text += QStringLiteral(": ") + problems;
        }
    }
    return text;
}

void NetworkDialog::Reload() {
    const int current = list_->currentRow();
    std::vector<NetworkOutputConfig> saved;
    for (const NetworkOutputReport& r : control_.Reports()) {
        saved.push_back(r.config);
    }
    edit_.Load(saved);
    {
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (size_t r = 0; r < edit_.Size(); ++r) {
            AddItem();
        }
        if (list_->count() > 0) {
            list_->setCurrentRow(std::clamp(current, 0, list_->count() - 1));
        }
    }
    ShowDetails();
}

void NetworkDialog::reject() {
    if (SettleUnsaved()) {
        QDialog::reject();
    }
}

bool NetworkDialog::SettleUnsaved() {
    if (Changed()) {
        QMessageBox box(QMessageBox::Question, windowTitle(), Text("ac110"), QMessageBox::NoButton,
                        this);
        box.setObjectName(QStringLiteral("network-unsaved"));
        QPushButton* save = box.addButton(Text("ac75"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(Text("ac111"), QMessageBox::DestructiveRole);
        QPushButton* back = box.addButton(Text("ac112"), QMessageBox::RejectRole);
        save->setObjectName(QStringLiteral("network-unsaved-save"));
        discard->setObjectName(QStringLiteral("network-unsaved-discard"));
        back->setObjectName(QStringLiteral("network-unsaved-back"));
        box.setDefaultButton(save);
        box.setEscapeButton(back);
        box.exec();
        if (box.clickedButton() == save) {
            return Save();  // false: a row in error, and the user went back to it
        }
        if (box.clickedButton() != discard) {
            return false;  // back to the list, nothing lost
        }
        Reload();
    }
    return true;
}

bool NetworkDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) {
        // The items' heights follow the width their text wraps at.
        QTimer::singleShot(0, list_, [this] { list_->doItemsLayout(); });
    }
    return QDialog::eventFilter(watched, event);
}

void NetworkDialog::showEvent(QShowEvent* event) {
    test_timer_->start();  // the picture follows what is sent, with or without a test
    QDialog::showEvent(event);
}

void NetworkDialog::hideEvent(QHideEvent* event) {
    if (testing_ != Testing::None) {
        StopTesting();
    }
    test_timer_->stop();  // nothing to follow while hidden
    QDialog::hideEvent(event);
}

void NetworkDialog::RefreshStatus() {
    const std::vector<NetworkOutputReport> reports = control_.Reports();
    edit_.TakeDevices(reports);
    statuses_ = edit_.Statuses(reports);
    const QString mark_words[] = {Text("ac77"), Text("ac229"), Text("ac84")};
    bool relayout = false;  // an item's lines changed: the list sizes its items anew
    for (int r = 0; r < list_->count() && At(r) < statuses_.size(); ++r) {
        const RowStatus& status = statuses_[At(r)];
        const RowName name = edit_.Name(At(r), status);
        const QString title = !name.device.empty() ? DeviceText(name.device)
                              : !name.host.empty() ? FromCp1251(name.host)
                              : name.multicast     ? Text(kMulticastKey)
                                                   : QStringLiteral("\u2013");
        const QString protocol =
            FromCp1251(edit_.ProtocolChoices(At(r))[edit_.ProtocolChoice(At(r))]);
        const QString status_text = StatusText(status, At(r));
        const QString text =
            QStringLiteral("%1. %2 \u00B7 %3\n%4").arg(r + 1).arg(title, protocol, status_text);
        QListWidgetItem* item = list_->item(r);
        item->setData(kRowTextRole, text);
        if (item->text() != text) {
            item->setText(text);
            relayout = true;
        }
        if (item->data(kRowMarkRole).toInt() != static_cast<int>(status.mark) ||
            item->icon().isNull()) {
            item->setIcon(MarkIcon(status.mark));
            item->setData(kRowMarkRole, static_cast<int>(status.mark));
        }
        const QString said = mark_words[static_cast<int>(status.mark)];
        item->setToolTip(said + QStringLiteral(": ") + status_text);
        item->setData(Qt::AccessibleTextRole, said + QStringLiteral(", ") + text);
    }
    if (relayout) {
        list_->doItemsLayout();
    }
    const int row = Current();
    if (auto* length = qobject_cast<QLineEdit*>(Field(kLengthKey));
        row >= 0 && length->isVisible() &&
        length->isReadOnly() != edit_.StripLengthFromDevice(At(row))) {
        ShowDetails();  // the device has just said (or no longer says) how long its strip is
        return;
    }
    // The selected row's fields a problem is about are shown in red.
    for (const NetKey* key : NetworkOutputsEdit::Keys()) {
        const KeyWidgets& w = fields_[key];
        const bool bad = row >= 0 && At(row) < statuses_.size() &&
                         std::find(statuses_[At(row)].bad.begin(), statuses_[At(row)].bad.end(),
                                   key) != statuses_[At(row)].bad.end();
        QPalette palette = w.field->palette();
        const QColor want = bad ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text);
        if (palette.color(QPalette::Text) != want) {
            palette.setColor(QPalette::Text, want);
            palette.setColor(
                QPalette::WindowText,
                bad ? QColor(Qt::red) : QApplication::palette().color(QPalette::WindowText));
            w.field->setPalette(palette);
            w.label->setPalette(palette);
        }
    }
    UpdatePicture();
}

void NetworkDialog::UpdatePicture() {
    const int row = Current();
    if (row < 0 || At(row) >= statuses_.size()) {
        picture_->Show({}, {});
        picture_caption_->clear();
        return;
    }
    const RowStatus& status = statuses_[At(row)];
    const NetworkOutputConfig entry = edit_.Entry(At(row));
    // What goes out now: the row sends (as saved), or a running test lights it.
    const bool tested = testing_ != Testing::None &&
                        std::find(tested_.begin(), tested_.end(), entry) != tested_.end();
    const bool live = tested || status.mark == RowMark::Sending;
    std::array<uint32_t, kChannelCount> colors =
        live ? control_.SentColors() : control_.LitColors();
    if (!live && std::all_of(colors.begin(), colors.end(), [](uint32_t c) { return c == 0; })) {
        // No frame shown yet: a rainbow, so that the channels can still be told apart.
        for (int n = 0; n < kChannelCount; ++n) {
            const QColor c = QColor::fromHsv(n * 340 / kChannelCount, 220, 255);
            colors[static_cast<size_t>(n)] = static_cast<uint32_t>(c.red()) |
                                             static_cast<uint32_t>(c.green()) << 8 |
                                             static_cast<uint32_t>(c.blue()) << 16;
        }
    }
    const RowPicture p = edit_.Picture(At(row));
    picture_->Show(p.cells, colors);
    QString caption;
    if (p.cells.empty()) {
        caption.clear();
    } else if (p.strip) {
        caption = Text("ac129").arg(p.first).arg(p.last).arg(p.per_channel).arg(p.dark);
    } else {
        caption = Text("ac130").arg(p.first).arg(p.last).arg(p.per_channel);
    }
    if (!caption.isEmpty() && !live) {
        caption += QStringLiteral(". ") + Text("ac228");
    }
    if (picture_caption_->text() != caption) {
        picture_caption_->setText(caption);
    }
}

void NetworkDialog::StartTest(Testing kind) {
    if (testing_ != Testing::None) {
        StopTesting();
        return;
    }
    std::vector<NetworkOutputConfig> outputs;
    if (kind == Testing::All) {
        outputs = Entries();
    } else if (const int row = Current(); row >= 0) {
        // The selected output alone, unless it cannot run where it is in the list.
        const std::vector<RowStatus> statuses = edit_.Statuses(control_.Reports());
        if (statuses[At(row)].problems.empty()) {
            outputs.push_back(edit_.Entry(At(row)));
        }
    }
    const int lit = outputs.empty()             ? 0
                    : kind == Testing::Identify ? control_.Identify(outputs)
                                                : control_.Test(outputs);
    if (lit == 0) {
        test_state_->setText(Text("ac132"));
        return;
    }
    testing_ = kind;
    tested_ = std::move(outputs);
    test_lit_seen_ = false;
    QPushButton* stop = kind == Testing::All ? test_ : kind == Testing::One ? test_one_ : identify_;
    for (QPushButton* b : {test_, test_one_, identify_}) {
        b->setEnabled(b == stop);
    }
    stop->setText(Text("ac108"));
    test_state_->clear();
}

void NetworkDialog::PollTest() {
    if (testing_ != Testing::None) {
        const int at =
            testing_ == Testing::Identify ? control_.IdentifyFlash() : control_.TestChannel();
        if (at > 0) {
            test_lit_seen_ = true;
            test_state_->setText(testing_ == Testing::Identify ? Text("ac225").arg(at)
                                                               : Text("ac109").arg(at));
        } else if (test_lit_seen_) {
            StopTesting();  // the test has gone through the 18 channels, or the three flashes
        }
    }
    UpdatePicture();
}

void NetworkDialog::StopTesting() {
    control_.StopTest();
    testing_ = Testing::None;
    tested_.clear();
    test_lit_seen_ = false;
    test_->setText(Text("ac74"));
    test_one_->setText(Text("ac221"));
    identify_->setText(Text("ac223"));
    for (QPushButton* b : {test_, test_one_, identify_}) {
        b->setEnabled(true);
    }
    test_state_->clear();
}

}  // namespace orbilux
