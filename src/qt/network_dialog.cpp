// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/network_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

#include "model/net_protocol.h"
#include "qt/find_lights_window.h"
#include "qt/interface_choice.h"
#include "qt/layout_picture.h"
#include "qt/network_status_text.h"
#include "qt/qt_text.h"

namespace orbilux {
namespace {

constexpr int kProtocolColumn = 0;
constexpr int kNumberColumnWidth = 70;  // pixels, at least
constexpr int kTextColumnWidth = 160;
constexpr int kWidgetArrowWidth = 40;  // a combo box's arrow and frame beside its text
constexpr int kHeaderSlack = 12;       // beside a header's text and margins
constexpr int kStatusColumnWidth = 260;
constexpr const char* kProtocolHeaderKey = "ac63";
constexpr const char* kStatusHeaderKey = "ac71";
constexpr const char* kProtocolTipKey = "ac179";
constexpr const char* kStatusTipKey = "ac121";
constexpr const char* kNotSavedKey = "ac131";
// What the key means, its fields' tooltip; empty when it says nothing.
std::string_view MeaningKey(const NetKey& key) {
    return key.tip;
}

QString Latin(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

bool IsInt(const QString& text) {
    bool ok = false;
    (void)text.trimmed().toInt(&ok);
    return ok;
}

size_t At(int row) {
    return static_cast<size_t>(row);
}

// Number fields take digits only (or the key's word, Pixels' "auto"), so that a letter is
// refused as it is typed; a field left empty keeps its value.
class NumberDelegate final : public QStyledItemDelegate {
  public:
    NumberDelegate(QString word, QObject* parent)
        : QStyledItemDelegate(parent), word_(std::move(word)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        auto* edit =
            qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (edit != nullptr) {
            QString pattern = QStringLiteral("[0-9]{0,9}");
            for (qsizetype n = 1; n <= word_.size(); ++n) {
                pattern += QLatin1Char('|') + QRegularExpression::escape(word_.left(n));
            }
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), edit));
        }
        return edit;
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const auto* edit = qobject_cast<QLineEdit*>(editor);
        if (edit != nullptr && !IsInt(edit->text()) &&
            (word_.isEmpty() || edit->text().compare(word_, Qt::CaseInsensitive) != 0)) {
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

  private:
    const QString word_;
};

}  // namespace

NetworkDialog::NetworkDialog(NetworkSetupControl& control, Texts texts, QWidget* parent)
    : QDialog(parent), control_(control), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("network-dialog"));
    QString title = Text("ac62");
    title.remove(QChar(0x2026));
    setWindowTitle(title.trimmed());
    keys_ = NetworkOutputsEdit::Keys();
    status_column_ = static_cast<int>(keys_.size()) + 1;
    table_ = new QTableWidget(0, status_column_ + 1, this);
    table_->setObjectName(QStringLiteral("network-outputs"));
    QStringList headers{Text(kProtocolHeaderKey)};
    for (const NetKey* key : keys_) {
        headers << Text(key->column);
    }
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (keys_[k] == &kInterfaceKey) {  // this machine's interfaces to choose from
            table_->setItemDelegateForColumn(static_cast<int>(k) + 1, new InterfaceChoice(table_));
        }
    }
    headers << Text(kStatusHeaderKey);
    table_->setHorizontalHeaderLabels(headers);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Bold headers over the current row would be wider than the columns sized for them.
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeaderItem(kProtocolColumn)->setToolTip(Text(kProtocolTipKey));
    table_->horizontalHeaderItem(status_column_)->setToolTip(Text(kStatusTipKey));
    for (size_t k = 0; k < keys_.size(); ++k) {
        const NetKey& key = *keys_[k];
        const int column = static_cast<int>(k) + 1;
        QString tip = MeaningKey(key).empty() ? QString() : Text(MeaningKey(key));
        for (const NetProtocolSpec* spec : NetProtocols()) {
            const NetKeyUse* use = FindKey(*spec, key);
            if (use != nullptr && use->applies && key.kind == KeyKind::Number) {
                tip += QLatin1Char('\n') + Latin(spec->protocol.Name()) + QLatin1Char(' ') +
                       Text("ac107").arg(use->min).arg(use->max);
            }
        }
        table_->horizontalHeaderItem(column)->setToolTip(tip);
        if (key.kind == KeyKind::Number) {
            table_->setItemDelegateForColumn(
                column, new NumberDelegate(
                            QString::fromLatin1(keys_[k]->word.data(),
                                                static_cast<qsizetype>(keys_[k]->word.size())),
                            table_));
        }
    }
    SizeColumns();
    connect(table_, &QTableWidget::cellChanged, this, &NetworkDialog::OnItemChanged);
    // Queued: the current cell also moves while a row is being inserted or removed.
    connect(
        table_, &QTableWidget::currentCellChanged, this, [this] { UpdatePicture(); },
        Qt::QueuedConnection);

    auto* add = new QPushButton(Text("ac72"), this);
    auto* remove = new QPushButton(Text("ac73"), this);
    test_ = new QPushButton(Text("ac74"), this);
    test_->setToolTip(Text("ac180"));
    auto* save = new QPushButton(Text("ac75"), this);
    auto* close = new QPushButton(Text("ac76"), this);
    add->setObjectName(QStringLiteral("network-add"));
    remove->setObjectName(QStringLiteral("network-remove"));
    test_->setObjectName(QStringLiteral("network-test"));
    save->setObjectName(QStringLiteral("network-save"));
    close->setObjectName(QStringLiteral("network-close"));
    save->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] {
        edit_.Add(DefaultConfig(*NetProtocols().front()));
        AddRow();
        table_->setCurrentCell(table_->rowCount() - 1, 1);
        RefreshStatus();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row >= 0) {
            edit_.Remove(At(row));
            table_->removeRow(row);
            RefreshStatus();
        }
    });
    connect(test_, &QPushButton::clicked, this, &NetworkDialog::OnTest);
    auto* find = new QPushButton(Text("ac145"), this);
    find->setObjectName(QStringLiteral("network-find"));
    connect(find, &QPushButton::clicked, this, [this] {
        auto* w = new FindLightsWindow(
            control_, [this](std::string_view key) { return Text(key); },
            [this](const NetworkOutputConfig& c) {
                // A WLED found while a sound-sync row is chosen becomes one of its Targets.
                if (const int row = table_->currentRow(); row >= 0 && edit_.AddTarget(At(row), c)) {
                    ShowRow(row);
                    return;
                }
                edit_.Add(c);
                AddRow();
            },
            this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    connect(save, &QPushButton::clicked, this, [this] { (void)Save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    test_state_ = new QLabel(this);
    test_state_->setObjectName(QStringLiteral("network-test-state"));
    auto* strip_label = new QLabel(Text("ac128"), this);
    strip_length_ = new QSpinBox(this);
    strip_length_->setObjectName(QStringLiteral("network-strip-length"));
    strip_length_->setRange(0, kMaxDdpStartPixel + kChannelCount * kMaxPixelsPerChannel);
    strip_length_->setSpecialValueText(QStringLiteral("-"));
    strip_length_->setToolTip(Text("ac119"));
    strip_label->setBuddy(strip_length_);
    connect(strip_length_, &QSpinBox::valueChanged, this, &NetworkDialog::OnStripLength);
    picture_ = new LayoutPicture(this);
    picture_caption_ = new QLabel(this);
    picture_caption_->setObjectName(QStringLiteral("network-layout-caption"));

    auto* strip = new QHBoxLayout;
    strip->addWidget(picture_caption_, 1);
    strip->addWidget(strip_label);
    strip->addWidget(strip_length_);
    // Two rows of buttons, and labels that wrap: the dialog stays whole on a screen 640 logical
    // pixels wide (1280 at scale 2) in either language.
    test_state_->setWordWrap(true);
    picture_caption_->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, test_, find}) {
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* ending = new QHBoxLayout;
    ending->addWidget(test_state_, 1);
    ending->addWidget(save);
    ending->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addWidget(picture_);
    layout->addLayout(strip);
    layout->addLayout(buttons);
    layout->addLayout(ending);
    int width = 0;
    for (int c = 0; c < status_column_; ++c) {
        width += table_->columnWidth(c);
    }
    width += kStatusColumnWidth + 2 * layout->contentsMargins().left();
    // Never wider than the screen: past it, the table scrolls sideways.
    if (const QScreen* s = screen()) {
        width = std::min(width, s->availableGeometry().width());
    }
    resize(width, 380);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &NetworkDialog::RefreshStatus);
    timer_->start(kNetworkStatusRefreshMs);
    test_timer_ = new QTimer(this);
    test_timer_->setInterval(kNetworkTestPollMs);
    connect(test_timer_, &QTimer::timeout, this, &NetworkDialog::PollTest);
    Reload();
}

NetworkDialog::~NetworkDialog() {
    if (testing_) {
        control_.StopTest();
    }
}

QString NetworkDialog::Text(std::string_view key) const {
    return NetworkText(texts_, key);
}

void NetworkDialog::SizeColumns() {
    // Each column as wide as its header in the language shown, and as its widest value.
    const QHeaderView* header = table_->horizontalHeader();
    const QFontMetrics fm = header->fontMetrics();
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    auto fit = [&](int column, int least) {
        const QString text = table_->horizontalHeaderItem(column)->text();
        table_->setColumnWidth(
            column, std::max(least, fm.horizontalAdvance(text) + margins + kHeaderSlack));
    };
    int protocols = 0;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        protocols = std::max(protocols, fm.horizontalAdvance(Latin(spec->protocol.Name())));
    }
    fit(kProtocolColumn, protocols + kWidgetArrowWidth);
    for (size_t k = 0; k < keys_.size(); ++k) {
        const NetKey& key = *keys_[k];
        int least = key.kind == KeyKind::Text ? kTextColumnWidth : kNumberColumnWidth;
        if (key.kind == KeyKind::Layout) {
            least =
                std::max(fm.horizontalAdvance(Text("ac126")), fm.horizontalAdvance(Text("ac127"))) +
                kWidgetArrowWidth;
        }
        fit(static_cast<int>(k) + 1, least);
    }
}

int NetworkDialog::ColumnOf(const NetKey& key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), &key);
    return it == keys_.end() ? -1 : static_cast<int>(it - keys_.begin()) + 1;
}

int NetworkDialog::RowOf(const QWidget* widget) const {
    // Cell widgets sit on the viewport, where the view finds their row without a search.
    return widget != nullptr ? table_->indexAt(widget->pos()).row() : -1;
}

void NetworkDialog::AddRow() {
    const QSignalBlocker block(table_);
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* protocol = new QComboBox(table_);
    for (const std::string& name : edit_.ProtocolChoices(At(row))) {
        protocol->addItem(FromCp1251(name));
    }
    protocol->setCurrentIndex(static_cast<int>(edit_.ProtocolChoice(At(row))));
    protocol->setToolTip(Text(kProtocolTipKey));
    table_->setCellWidget(row, kProtocolColumn, protocol);
    for (size_t k = 0; k < keys_.size(); ++k) {
        table_->setItem(row, static_cast<int>(k) + 1, new QTableWidgetItem);
    }
    auto* status = new QTableWidgetItem;
    status->setFlags(Qt::ItemIsEnabled);
    status->setToolTip(Text(kStatusTipKey));
    table_->setItem(row, status_column_, status);
    ShowRow(row);
    connect(protocol, &QComboBox::currentIndexChanged, this, [this, protocol](int index) {
        const int r = RowOf(protocol);
        if (index < 0 || r < 0) {
            return;
        }
        edit_.ChooseProtocol(At(r), static_cast<size_t>(index));
        ShowRow(r);
        RefreshStatus();
    });
}

void NetworkDialog::ShowRow(int row) {
    const QSignalBlocker block(table_);
    const QString protocol =
        static_cast<QComboBox*>(table_->cellWidget(row, kProtocolColumn))->currentText();
    for (size_t k = 0; k < keys_.size(); ++k) {
        const NetKey& key = *keys_[k];
        const RowField field = edit_.Field(At(row), key);
        const int column = static_cast<int>(k) + 1;
        QTableWidgetItem* item = table_->item(row, column);
        const QString value = FromCp1251(field.value);
        QString tip = Text("ac124").arg(protocol);
        if (field.applies) {
            tip = MeaningKey(key).empty() ? QString() : Text(MeaningKey(key));
            if (key.kind == KeyKind::Number) {
                tip += QLatin1Char('\n') + Text("ac125").arg(field.use->min).arg(field.use->max);
            }
        }
        item->setToolTip(tip);
        const bool widget = key.kind == KeyKind::Layout || key.kind == KeyKind::Flag;
        if (!field.applies) {
            // Blank and locked; the value stays, since network.dat keeps it.
            table_->removeCellWidget(row, column);
            item->setText(QString());
            item->setFlags(Qt::NoItemFlags);
            item->setBackground(palette().window());
            continue;
        }
        item->setBackground(QBrush());
        if (!widget) {
            item->setText(value);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
            continue;
        }
        item->setText(QString());
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QWidget* w = table_->cellWidget(row, column);
        if (key.kind == KeyKind::Layout) {
            auto* layout = qobject_cast<QComboBox*>(w);
            if (layout == nullptr) {
                layout = new QComboBox(table_);
                layout->addItems({Text("ac126"), Text("ac127")});
                table_->setCellWidget(row, column, layout);
                connect(layout, &QComboBox::currentIndexChanged, this,
                        [this, layout, &key](int i) { OnWidgetValue(layout, key, i); });
            }
            const QSignalBlocker quiet(layout);
            layout->setCurrentIndex(std::clamp(value.toInt(), 0, 1));
            layout->setToolTip(tip);
        } else {
            auto* flag = qobject_cast<QCheckBox*>(w);
            if (flag == nullptr) {
                flag = new QCheckBox(table_);
                table_->setCellWidget(row, column, flag);
                connect(flag, &QCheckBox::toggled, this,
                        [this, flag, &key](bool on) { OnWidgetValue(flag, key, on ? 1 : 0); });
            }
            const QSignalBlocker quiet(flag);
            flag->setChecked(value.toInt() != 0);
            flag->setToolTip(tip);
        }
    }
}

void NetworkDialog::OnWidgetValue(const QWidget* widget, const NetKey& key, int value) {
    const int r = RowOf(widget);
    if (r >= 0 && edit_.SetValue(At(r), key, std::to_string(value))) {
        RefreshStatus();
    }
}

void NetworkDialog::OnItemChanged(int row, int column) {
    if (column <= kProtocolColumn || column >= status_column_) {
        return;
    }
    const NetKey& key = *keys_[static_cast<size_t>(column - 1)];
    QTableWidgetItem* item = table_->item(row, column);
    const bool taken = edit_.SetValue(At(row), key, ToCp1251(item->text()));
    {
        // The field shows the value as taken: a number without its sign or spaces, or the old
        // value again when it was no number.
        const QSignalBlocker block(table_);
        item->setText(FromCp1251(edit_.Field(At(row), key).value));
    }
    if (taken) {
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
        return box.clickedButton() == anyway;  // one question for all such rows
    }
    return true;
}

bool NetworkDialog::Save() {
    if (!SaveWithProblemsAllowed()) {
        return false;
    }
    if (testing_) {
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

void NetworkDialog::Reload() {
    const int current = table_->currentRow();
    std::vector<NetworkOutputConfig> saved;
    for (const NetworkOutputReport& r : control_.Reports()) {
        saved.push_back(r.config);
    }
    edit_.Load(saved);
    table_->setRowCount(0);
    for (size_t r = 0; r < edit_.Size(); ++r) {
        AddRow();
    }
    if (table_->rowCount() > 0) {
        table_->setCurrentCell(std::clamp(current, 0, table_->rowCount() - 1), 1);
    }
    RefreshStatus();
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
            return false;  // back to the table, nothing lost
        }
        Reload();
    }
    return true;
}

void NetworkDialog::hideEvent(QHideEvent* event) {
    if (testing_) {
        StopTesting();
    }
    QDialog::hideEvent(event);
}

void NetworkDialog::RefreshStatus() {
    const std::vector<NetworkOutputReport> reports = control_.Reports();
    const std::vector<RowStatus> statuses = edit_.Statuses(reports);
    const QSignalBlocker block(table_);
    for (int r = 0; r < table_->rowCount() && At(r) < statuses.size(); ++r) {
        const RowStatus& status = statuses[At(r)];
        QString text;
        if (status.as_saved) {
            text = NetworkStatusText(*status.report, texts_);
            if (status.report->state == NetState::Invalid) {
                // The program reports the first problem; the row shows them all.
                const QString more = ProblemsText(status, At(r), status.report->problem);
                if (!more.isEmpty()) {
                    text += QStringLiteral("; ") + more;
                }
            }
        } else {
            text = Text(kNotSavedKey);
            const QString problems = ProblemsText(status, At(r));
            if (!problems.isEmpty()) {
                text += QStringLiteral(": ") + problems;
            }
        }
        table_->item(r, status_column_)->setText(text);
        // The field a problem is about is shown in red.
        for (size_t k = 0; k < keys_.size(); ++k) {
            const bool bad =
                std::find(status.bad.begin(), status.bad.end(), keys_[k]) != status.bad.end();
            table_->item(r, static_cast<int>(k) + 1)
                ->setForeground(bad ? QBrush(Qt::red) : QBrush());
        }
    }
    UpdatePicture();
}

void NetworkDialog::UpdatePicture() {
    const int row = table_->currentRow();
    std::array<uint32_t, kChannelCount> colors = control_.LitColors();
    if (std::all_of(colors.begin(), colors.end(), [](uint32_t c) { return c == 0; })) {
        // No frame shown yet: a rainbow, so that the channels can still be told apart.
        for (int n = 0; n < kChannelCount; ++n) {
            const QColor c = QColor::fromHsv(n * 340 / kChannelCount, 220, 255);
            colors[static_cast<size_t>(n)] = static_cast<uint32_t>(c.red()) |
                                             static_cast<uint32_t>(c.green()) << 8 |
                                             static_cast<uint32_t>(c.blue()) << 16;
        }
    }
    if (row < 0 || At(row) >= edit_.Size()) {
        strip_length_->setEnabled(false);
        picture_->Show({}, colors);
        picture_caption_->clear();
        return;
    }
    const bool strip = edit_.Spec(At(row)).strip_length != nullptr;
    strip_length_->setEnabled(strip);
    if (row != picture_row_ || !strip_length_->hasFocus()) {
        // Not while the user types in it: the refresh would undo a half-typed number.
        const QSignalBlocker block(strip_length_);
        strip_length_->setValue(strip ? edit_.StripLength(At(row)) : 0);
    }
    picture_row_ = row;
    const RowPicture p = edit_.Picture(At(row));
    picture_->Show(p.cells, colors);
    if (p.cells.empty()) {
        picture_caption_->clear();
    } else if (p.strip) {
        picture_caption_->setText(
            Text("ac129").arg(p.first).arg(p.last).arg(p.per_channel).arg(p.dark));
    } else {
        picture_caption_->setText(Text("ac130").arg(p.first).arg(p.last).arg(p.per_channel));
    }
}

void NetworkDialog::OnStripLength(int leds) {
    const int row = table_->currentRow();
    if (row < 0 || At(row) >= edit_.Size()) {
        return;
    }
    edit_.SetStripLength(At(row), leds);
    ShowRow(row);
    RefreshStatus();
}

void NetworkDialog::OnTest() {
    if (testing_) {
        StopTesting();
        return;
    }
    if (control_.Test(Entries()) == 0) {
        test_state_->setText(Text("ac132"));
        return;
    }
    testing_ = true;
    test_lit_seen_ = false;
    test_->setText(Text("ac108"));
    test_state_->clear();
    test_timer_->start();
}

void NetworkDialog::PollTest() {
    const int channel = control_.TestChannel();
    if (channel > 0) {
        test_lit_seen_ = true;
        test_state_->setText(Text("ac109").arg(channel));
    } else if (test_lit_seen_) {
        StopTesting();  // the test has gone through the 18 channels
    }
}

void NetworkDialog::StopTesting() {
    control_.StopTest();
    testing_ = false;
    test_lit_seen_ = false;
    test_timer_->stop();
    test_->setText(Text("ac74"));
    test_state_->clear();
}

}  // namespace orbilux
