// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/find_lights_window.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orbilux {
namespace {

// Protocol, address, the added mark, details: the mark before the long details, so that it
// stays in sight.
constexpr int kColumns = 4;
constexpr int kMarkColumn = 2;

}  // namespace

FindLightsWindow::FindLightsWindow(NetworkSetupControl& control, TextByKey text, ListedFn listed,
                                   AddFn add, QWidget* parent)
    : QDialog(parent),
      control_(control),
      text_(std::move(text)),
      listed_(std::move(listed)),
      add_(std::move(add)) {
    setObjectName(QStringLiteral("find-lights"));
    setWindowTitle(text_("ac146"));
    interface_ = new QComboBox(this);
    interface_->setObjectName(QStringLiteral("find-interface"));
    interface_->addItem(text_("ac148"), QString());
    for (const std::string& name : control_.FindInterfaces()) {
        const QString n = QString::fromStdString(name);
        interface_->addItem(n, n);
    }
    find_ = new QPushButton(text_("ac145"), this);
    find_->setObjectName(QStringLiteral("find-start"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("found-lights"));
    list_->setColumnCount(kColumns);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("find-note"));
    note_->setWordWrap(true);
    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("find-busy"));
    busy_->setRange(0, 0);  // no end known: it only shows that the search runs
    busy_->setTextVisible(false);
    busy_->hide();
    auto* add_button = new QPushButton(text_("ac149"), this);
    add_button->setObjectName(QStringLiteral("find-add"));
    auto* close = new QPushButton(text_("ac155"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(text_("ac147"), this));
    top->addWidget(interface_, 1);
    top->addWidget(find_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(add_button);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addWidget(busy_);
    layout->addWidget(note_);
    layout->addLayout(bottom);
    resize(640, 300);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &FindLightsWindow::Poll);
    connect(find_, &QPushButton::clicked, this, &FindLightsWindow::Start);
    connect(add_button, &QPushButton::clicked, this, &FindLightsWindow::AddChosen);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { AddChosen(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(interface_, &QComboBox::currentIndexChanged, this, [this] {
        if (job_) {
            again_ = true;
        } else {
            Start();
        }
    });
    // Nothing to press first: the lights answer while the user looks at the window.
    Start();
}

void FindLightsWindow::Start() {
    if (job_) {
        return;
    }
    job_ = control_.StartFind(interface_->currentData().toString().toStdString());
    if (!job_) {
        return;
    }
    again_ = false;
    list_->clear();
    found_.clear();
    note_->setText(text_("ac150"));
    find_->setEnabled(false);
    busy_->show();
    timer_->start(kFindPollMs);
}

void FindLightsWindow::Poll() {
    const std::optional<FoundLights> result = job_ ? job_->Result() : std::nullopt;
    if (!result) {
        return;
    }
    timer_->stop();
    job_.reset();
    find_->setEnabled(true);
    busy_->hide();
    found_ = result->lights;
    for (const FoundLight& light : found_) {
        const std::string_view protocol = ProtocolText(light.protocol);
        QString details = DeviceText(light.name);
        if (IsStrip(light) && light.leds > 0) {
            details += QStringLiteral(" (WLED ") + DeviceText(light.version) +
                       QStringLiteral("; ") +
                       text_("ac153")
                           .arg(light.leds)
                           .arg(QString::fromStdString(LedsPerChannelText(light)))
                           .arg(LedsLeftDark(light)) +
                       QLatin1Char(')');
        } else if (!IsStrip(light)) {
            details += QStringLiteral(" (") + text_("ac154").arg(light.universe) + QLatin1Char(')');
        }
        auto* item = new QTreeWidgetItem(
            {QString::fromLatin1(protocol.data(), static_cast<qsizetype>(protocol.size())),
             QString::fromStdString(light.address), QString(), details});
        list_->addTopLevelItem(item);
    }
    RefreshMarks();
    for (int c = 0; c < kColumns; ++c) {
        list_->resizeColumnToContents(c);
    }
    QStringList note;
    note << (found_.empty() ? text_("ac152")
                            : text_("ac230").arg(static_cast<qsizetype>(found_.size())));
    if (!result->wled_looked_for) {
        note << text_("ac151").arg(DeviceText(result->wled_why));
    }
    note_->setText(note.join(QLatin1Char('\n')));
    if (again_) {
        Start();
    }
}

void FindLightsWindow::AddChosen() {
    std::vector<size_t> chosen;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (list_->topLevelItem(i)->isSelected()) {
            chosen.push_back(static_cast<size_t>(i));
        }
    }
    for (const NetworkOutputConfig& entry : EntriesToAdd(found_, chosen, listed_())) {
        add_(entry);
    }
    RefreshMarks();
}

void FindLightsWindow::RefreshMarks() {
    const std::vector<NetworkOutputConfig> listed = listed_();
    for (int i = 0; i < list_->topLevelItemCount() && static_cast<size_t>(i) < found_.size(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        const bool added = Listed(found_[static_cast<size_t>(i)], listed);
        item->setText(kMarkColumn, added ? text_("ac231") : QString());
        // An added light cannot be chosen again; one whose row was removed can.
        item->setFlags(added ? item->flags() & ~Qt::ItemIsSelectable
                             : item->flags() | Qt::ItemIsSelectable);
        if (added) {
            item->setSelected(false);
        }
    }
}

void FindLightsWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        RefreshMarks();
    }
}

}  // namespace orbilux
