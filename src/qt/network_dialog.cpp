#include "qt/network_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "model/net_protocol.h"
#include "qt/find_lights_window.h"
#include "qt/network_status_text.h"
#include "qt/qt_text.h"

namespace orbilux {
namespace {

constexpr int kProtocolColumn = 0;
constexpr int kNumberColumnWidth = 70;  // pixels
constexpr int kTextColumnWidth = 160;
constexpr const char* kProtocolHeaderKey = "ac63";
constexpr const char* kStatusHeaderKey = "ac71";

// The keys of every protocol in the table, each once, in the order they first come.
std::vector<const NetKey*> KeyColumns() {
    std::vector<const NetKey*> keys;
    for (const NetProtocolSpec* spec : NetProtocols()) {
        for (const NetKeyUse& use : spec->keys) {
            if (std::find(keys.begin(), keys.end(), use.key) == keys.end()) {
                keys.push_back(use.key);
            }
        }
    }
    return keys;
}

QTableWidgetItem* Cell(const QString& text) {
    return new QTableWidgetItem(text);
}

}  // namespace

NetworkDialog::NetworkDialog(NetworkLightsControl& control, Texts texts, QWidget* parent)
    : QDialog(parent), control_(control), texts_(std::move(texts)) {
    setObjectName(QStringLiteral("network-dialog"));
    QString title = Text("ac62");
    title.remove(QChar(0x2026));
    setWindowTitle(title.trimmed());
    keys_ = KeyColumns();
    status_column_ = static_cast<int>(keys_.size()) + 1;
    table_ = new QTableWidget(0, status_column_ + 1, this);
    table_->setObjectName(QStringLiteral("network-outputs"));
    QStringList headers{Text(kProtocolHeaderKey)};
    for (size_t k = 0; k < keys_.size(); ++k) {
        headers << Text(keys_[k]->column);
        table_->setColumnWidth(static_cast<int>(k) + 1, keys_[k]->kind == KeyKind::Text
                                                            ? kTextColumnWidth
                                                            : kNumberColumnWidth);
    }
    headers << Text(kStatusHeaderKey);
    table_->setHorizontalHeaderLabels(headers);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* add = new QPushButton(Text("ac72"), this);
    auto* remove = new QPushButton(Text("ac73"), this);
    auto* test = new QPushButton(Text("ac74"), this);
    auto* save = new QPushButton(Text("ac75"), this);
    auto* close = new QPushButton(Text("ac76"), this);
    add->setObjectName(QStringLiteral("network-add"));
    remove->setObjectName(QStringLiteral("network-remove"));
    test->setObjectName(QStringLiteral("network-test"));
    save->setObjectName(QStringLiteral("network-save"));
    connect(add, &QPushButton::clicked, this,
            [this] { AddRow(DefaultConfig(*NetProtocols().front())); });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row >= 0) {
            table_->removeRow(row);
        }
    });
    connect(test, &QPushButton::clicked, this, [this] { control_.Test(); });
    auto* find = new QPushButton(Text("ac145"), this);
    find->setObjectName(QStringLiteral("network-find"));
    connect(find, &QPushButton::clicked, this, [this] {
        auto* w = new FindLightsWindow(
            control_, [this](std::string_view key) { return Text(key); },
            [this](const NetworkOutputConfig& c) { AddRow(c); }, this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        control_.Save(Entries());
        Reload();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, test, find}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(1000, 320);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &NetworkDialog::RefreshStatus);
    timer_->start(kNetworkStatusRefreshMs);
    Reload();
}

QString NetworkDialog::Text(std::string_view key) const {
    return texts_ ? FromCp1251(texts_(key)) : QString::fromLatin1(key.data(), key.size());
}

int NetworkDialog::RowOf(const QWidget* protocol) const {
    for (int r = 0; r < table_->rowCount(); ++r) {
        if (table_->cellWidget(r, kProtocolColumn) == protocol) {
            return r;
        }
    }
    return -1;
}

void NetworkDialog::AddRow(const NetworkOutputConfig& c) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* protocol = new QComboBox(table_);
    const auto protocols = NetProtocols();
    for (const NetProtocolSpec* spec : protocols) {
        const std::string_view t = spec->protocol.Name();
        protocol->addItem(QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size())));
    }
    const auto known = std::find_if(protocols.begin(), protocols.end(),
                                    [&](const auto* spec) { return spec->protocol == c.protocol; });
    if (known == protocols.end()) {
        protocol->addItem(FromCp1251(c.protocol_text));
        protocol->setCurrentIndex(protocol->count() - 1);
    } else {
        protocol->setCurrentIndex(static_cast<int>(known - protocols.begin()));
    }
    table_->setCellWidget(row, kProtocolColumn, protocol);
    for (size_t k = 0; k < keys_.size(); ++k) {
        const NetKey& key = *keys_[k];
        const int column = static_cast<int>(k) + 1;
        switch (key.kind) {
            case KeyKind::Text:
                table_->setItem(row, column, Cell(FromCp1251(KeyText(c, key))));
                break;
            case KeyKind::Number:
                table_->setItem(row, column, Cell(QString::number(KeyNumber(c, key))));
                break;
            case KeyKind::Layout: {
                auto* layout = new QComboBox(table_);
                layout->addItems({QStringLiteral("dimmer"), QStringLiteral("rgb")});
                layout->setCurrentIndex(KeyNumber(c, key));
                table_->setCellWidget(row, column, layout);
                break;
            }
            case KeyKind::Flag: {
                auto* flag = new QCheckBox(table_);
                flag->setChecked(KeyNumber(c, key) != 0);
                table_->setCellWidget(row, column, flag);
                break;
            }
        }
    }
    auto* status = Cell(QString());
    status->setFlags(Qt::ItemIsEnabled);
    table_->setItem(row, status_column_, status);
    ShowWhichApply(row);
    // A new protocol brings its own defaults of the keys that follow it.
    connect(protocol, &QComboBox::currentIndexChanged, this, [this, protocol](int index) {
        const auto specs = NetProtocols();
        const int r = RowOf(protocol);
        if (index < 0 || index >= static_cast<int>(specs.size()) || r < 0) {
            return;
        }
        const NetProtocolSpec& spec = *specs[static_cast<size_t>(index)];
        for (size_t k = 0; k < keys_.size(); ++k) {
            const NetKeyUse* use = FindKey(spec, *keys_[k]);
            QTableWidgetItem* item = table_->item(r, static_cast<int>(k) + 1);
            if (use != nullptr && keys_[k]->follows_protocol && item != nullptr) {
                item->setText(keys_[k]->kind == KeyKind::Number
                                  ? QString::number(use->number)
                                  : FromCp1251(std::string(use->text)));
            }
        }
        ShowWhichApply(r);
    });
}

void NetworkDialog::ShowWhichApply(int row) {
    const auto* protocol = static_cast<QComboBox*>(table_->cellWidget(row, kProtocolColumn));
    const NetProtocolSpec& spec = SpecOf(ProtocolFromText(ToCp1251(protocol->currentText())));
    for (size_t k = 0; k < keys_.size(); ++k) {
        const NetKeyUse* use = FindKey(spec, *keys_[k]);
        const bool applies = use != nullptr && use->applies;
        const int column = static_cast<int>(k) + 1;
        if (QWidget* w = table_->cellWidget(row, column)) {
            w->setEnabled(applies);
        } else if (QTableWidgetItem* item = table_->item(row, column)) {
            item->setFlags(applies ? item->flags() | Qt::ItemIsEnabled | Qt::ItemIsEditable
                                   : item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsEditable));
        }
    }
}

std::vector<NetworkOutputConfig> NetworkDialog::Entries() const {
    std::vector<NetworkOutputConfig> out;
    for (int r = 0; r < table_->rowCount(); ++r) {
        NetworkOutputConfig c;
        const auto* protocol = static_cast<QComboBox*>(table_->cellWidget(r, kProtocolColumn));
        c.protocol_text = ToCp1251(protocol->currentText());
        c.protocol = ProtocolFromText(c.protocol_text);
        const NetProtocolSpec& spec = SpecOf(c.protocol);
        for (size_t k = 0; k < keys_.size(); ++k) {
            const NetKey& key = *keys_[k];
            const int column = static_cast<int>(k) + 1;
            if (FindKey(spec, key) == nullptr) {
                continue;  // not this protocol's: the entry keeps no value of it
            }
            switch (key.kind) {
                case KeyKind::Text:
                    SetKeyText(c, key, ToCp1251(table_->item(r, column)->text().trimmed()));
                    break;
                case KeyKind::Number:
                    SetKeyNumber(c, key, table_->item(r, column)->text().trimmed().toInt());
                    break;
                case KeyKind::Layout:
                    SetKeyNumber(
                        c, key,
                        static_cast<QComboBox*>(table_->cellWidget(r, column))->currentIndex());
                    break;
                case KeyKind::Flag:
                    SetKeyNumber(
                        c, key,
                        static_cast<QCheckBox*>(table_->cellWidget(r, column))->isChecked());
                    break;
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

void NetworkDialog::Reload() {
    table_->setRowCount(0);
    for (const NetworkOutputReport& r : control_.Reports()) {
        AddRow(r.config);
    }
    RefreshStatus();
}

QString NetworkDialog::StatusText(const NetworkOutputReport& r) const {
    return NetworkStatusText(r, [this](std::string_view key) { return Text(key); });
}

void NetworkDialog::RefreshStatus() {
    const std::vector<NetworkOutputReport> reports = control_.Reports();
    const std::vector<NetworkOutputConfig> shown = Entries();
    for (int r = 0; r < table_->rowCount(); ++r) {
        QTableWidgetItem* item = table_->item(r, status_column_);
        const size_t i = static_cast<size_t>(r);
        // A row edited since the last save has no status of its own yet.
        bool same = i < reports.size() && reports[i].config.protocol == shown[i].protocol;
        if (same) {
            for (const NetKeyUse& use : SpecOf(shown[i].protocol).keys) {
                same = same && KeyText(reports[i].config, *use.key) == KeyText(shown[i], *use.key);
            }
        }
        item->setText(same ? StatusText(reports[i]) : QString());
    }
}

}  // namespace orbilux
