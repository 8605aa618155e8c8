#include "qt/network_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "qt/qt_text.h"

namespace orbilux {
namespace {

enum Column { kProtocol, kHost, kPort, kUniverse, kStart, kLayout, kPixels, kEnabled, kStatus };
constexpr int kColumns = 9;
constexpr int kNumberColumnWidth = 70;  // pixels
constexpr int kHostColumnWidth = 160;
constexpr const char* kHeaderKeys[kColumns] = {"ac63", "ac64", "ac65", "ac66", "ac67",
                                               "ac68", "ac69", "ac70", "ac71"};
constexpr NetProtocol kProtocols[] = {NetProtocol::Sacn, NetProtocol::ArtNet, NetProtocol::Ddp,
                                      NetProtocol::Ola};

const char* StateKey(NetState s) {
    switch (s) {
        case NetState::Sending:
            return "ac77";
        case NetState::NoRoute:
            return "ac78";
        case NetState::HostNotFound:
            return "ac79";
        case NetState::NoDaemon:
            return "ac80";
        case NetState::Disabled:
            return "ac81";
        case NetState::Connecting:
            return "ac82";
        case NetState::SendFailed:
            return "ac83";
        case NetState::Invalid:
            return "ac84";
    }
    return "ac84";
}

const char* ProblemKey(ConfigProblem p) {
    switch (p) {
        case ConfigProblem::UnknownProtocol:
            return "ac85";
        case ConfigProblem::UnknownLayout:
            return "ac86";
        case ConfigProblem::PortOutOfRange:
            return "ac87";
        case ConfigProblem::UniverseOutOfRange:
            return "ac88";
        case ConfigProblem::StartOutOfRange:
            return "ac89";
        case ConfigProblem::ChannelsDoNotFit:
            return "ac90";
        case ConfigProblem::PixelsOutOfRange:
            return "ac91";
        case ConfigProblem::HostMissing:
            return "ac92";
        case ConfigProblem::None:
            break;
    }
    return nullptr;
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
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("network-outputs"));
    QStringList headers;
    for (const char* key : kHeaderKeys) {
        headers << Text(key);
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->horizontalHeader()->setStretchLastSection(true);
    for (int column : {kPort, kUniverse, kStart, kPixels, kEnabled}) {
        table_->setColumnWidth(column, kNumberColumnWidth);
    }
    table_->setColumnWidth(kHost, kHostColumnWidth);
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
    connect(add, &QPushButton::clicked, this, [this] { AddRow(NetworkOutputConfig{}); });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row >= 0) {
            table_->removeRow(row);
        }
    });
    connect(test, &QPushButton::clicked, this, [this] { control_.Test(); });
    connect(save, &QPushButton::clicked, this, [this] {
        control_.Save(Entries());
        Reload();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, test}) {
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

void NetworkDialog::AddRow(const NetworkOutputConfig& c) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* protocol = new QComboBox(table_);
    for (NetProtocol p : kProtocols) {
        const std::string_view t = ProtocolText(p);
        protocol->addItem(QString::fromLatin1(t.data(), t.size()));
    }
    if (c.protocol == NetProtocol::Unknown) {
        protocol->addItem(FromCp1251(c.protocol_text));
        protocol->setCurrentIndex(protocol->count() - 1);
    } else {
        protocol->setCurrentIndex(static_cast<int>(c.protocol));
    }
    table_->setCellWidget(row, kProtocol, protocol);
    table_->setItem(row, kHost, Cell(FromCp1251(c.host)));
    table_->setItem(row, kPort, Cell(QString::number(c.port)));
    table_->setItem(row, kUniverse, Cell(QString::number(c.universe)));
    table_->setItem(row, kStart, Cell(QString::number(c.start)));
    auto* layout = new QComboBox(table_);
    layout->addItems({QStringLiteral("dimmer"), QStringLiteral("rgb")});
    layout->setCurrentIndex(c.layout == SlotLayout::Rgb ? 1 : 0);
    table_->setCellWidget(row, kLayout, layout);
    table_->setItem(row, kPixels, Cell(QString::number(c.pixels)));
    auto* enabled = new QCheckBox(table_);
    enabled->setChecked(c.enabled);
    table_->setCellWidget(row, kEnabled, enabled);
    auto* status = Cell(QString());
    status->setFlags(Qt::ItemIsEnabled);
    table_->setItem(row, kStatus, status);
    // A new protocol brings its own port, universe and first slot.
    connect(protocol, &QComboBox::currentIndexChanged, this, [this, protocol](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(kProtocols))) {
            return;
        }
        for (int r = 0; r < table_->rowCount(); ++r) {
            if (table_->cellWidget(r, kProtocol) == protocol) {
                const NetProtocol p = kProtocols[index];
                table_->item(r, kPort)->setText(QString::number(DefaultPort(p)));
                table_->item(r, kUniverse)->setText(QString::number(DefaultUniverse(p)));
                table_->item(r, kStart)->setText(QString::number(DefaultStart(p)));
            }
        }
    });
}

std::vector<NetworkOutputConfig> NetworkDialog::Entries() const {
    std::vector<NetworkOutputConfig> out;
    for (int r = 0; r < table_->rowCount(); ++r) {
        NetworkOutputConfig c;
        const auto* protocol = static_cast<QComboBox*>(table_->cellWidget(r, kProtocol));
        c.protocol_text = ToCp1251(protocol->currentText());
        c.protocol = ProtocolFromText(c.protocol_text);
        c.host = ToCp1251(table_->item(r, kHost)->text().trimmed());
        c.port = table_->item(r, kPort)->text().trimmed().toInt();
        c.universe = table_->item(r, kUniverse)->text().trimmed().toInt();
        c.start = table_->item(r, kStart)->text().trimmed().toInt();
        const auto* layout = static_cast<QComboBox*>(table_->cellWidget(r, kLayout));
        c.layout = layout->currentIndex() == 1 ? SlotLayout::Rgb : SlotLayout::Dimmer;
        c.pixels = table_->item(r, kPixels)->text().trimmed().toInt();
        c.enabled = static_cast<QCheckBox*>(table_->cellWidget(r, kEnabled))->isChecked();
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
    QString s = Text(StateKey(r.state));
    if (const char* problem = ProblemKey(r.problem)) {
        s += QStringLiteral(": ") + Text(problem);
    }
    return s;
}

void NetworkDialog::RefreshStatus() {
    const std::vector<NetworkOutputReport> reports = control_.Reports();
    const std::vector<NetworkOutputConfig> shown = Entries();
    for (int r = 0; r < table_->rowCount(); ++r) {
        QTableWidgetItem* item = table_->item(r, kStatus);
        const size_t i = static_cast<size_t>(r);
        // A row edited since the last save has no status of its own yet.
        if (i < reports.size() && reports[i].config.protocol == shown[i].protocol &&
            reports[i].config.host == shown[i].host && reports[i].config.port == shown[i].port &&
            reports[i].config.universe == shown[i].universe &&
            reports[i].config.start == shown[i].start &&
            reports[i].config.enabled == shown[i].enabled) {
            item->setText(StatusText(reports[i]));
        } else {
            item->setText(QString());
        }
    }
}

}  // namespace orbilux
