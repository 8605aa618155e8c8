// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/board_mirror.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include "model/control_ids.h"
#include "qt/control_widgets.h"
#include "qt/pictures.h"
#include "qt/qt_color.h"
#include "qt/qt_text.h"

namespace orbilux {

namespace {

bool IsInfoWindowControl(int id) {
    return (id >= ids::kAuthorsText && id <= ids::kHistoryOk) || id == ids::kWiringOk;
}

// Tooltips are plain text; Qt would read one that looks like markup as rich text.
QString TooltipText(const std::string& text) {
    const QString s = FromCp1251(text);
    if (Qt::mightBeRichText(s)) {
        return QStringLiteral("<qt>") + s.toHtmlEscaped() + QStringLiteral("</qt>");
    }
    return s;
}

}  // namespace

BoardMirror::BoardMirror(ControlBoard& board, IndicatorCanvas& canvas, QWidget* window,
                         Report report, QObject* parent)
    : QObject(parent),
      board_(board),
      canvas_(canvas),
      window_(window),
      report_(std::move(report)),
      indicator_timer_(new QTimer(this)) {
    window_->installEventFilter(this);
    indicator_timer_->setInterval(kIndicatorRefreshMs);
    connect(indicator_timer_, &QTimer::timeout, this, [this] {
        if (window_->isVisible()) {
            RefreshIndicators();
        }
    });
}

void BoardMirror::Listen() {
    listener_ =
        board_.AddListener([this](int id, uint32_t changes) { OnBoardChange(id, changes); });
    // Controls made before this object existed still get their widgets.
    for (int id : board_.Ids()) {
        OnBoardChange(id, kChangeCreated);
    }
}

void BoardMirror::StopListening() {
    board_.RemoveListener(listener_);
}

void BoardMirror::StartIndicators() {
    RefreshIndicators();
    indicator_timer_->start();
}

void BoardMirror::StopIndicators() {
    indicator_timer_->stop();
}

void BoardMirror::HoldWhileHidden() {
    hold_while_hidden_ = true;
    std::lock_guard lock(dirty_mutex_);
    held_ = !window_->isVisible();
}

bool BoardMirror::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && hold_while_hidden_) {
        if (event->type() == QEvent::Show) {
            {
                std::lock_guard lock(dirty_mutex_);
                held_ = false;
            }
            // Before the first paint, so the window never shows a stale state.
            ApplyBoardChanges();
        } else if (event->type() == QEvent::Hide) {
            std::lock_guard lock(dirty_mutex_);
            held_ = true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void BoardMirror::OnBoardChange(int id, uint32_t changes) {
    bool post = false;
    {
        std::lock_guard lock(dirty_mutex_);
        auto [it, inserted] = dirty_.try_emplace(id, 0u);
        if (inserted) {
            dirty_order_.push_back(id);
        }
        it->second |= changes;
        if (!flush_queued_ && !held_) {
            flush_queued_ = true;
            post = true;
        }
    }
    if (post) {
        // One flush however many controls change before the UI thread gets to it.
        QMetaObject::invokeMethod(
            this, [this] { ApplyBoardChanges(); }, Qt::QueuedConnection);
    }
}

void BoardMirror::ApplyBoardChanges() {
    std::map<int, uint32_t> dirty;
    std::vector<int> order;
    {
        std::lock_guard lock(dirty_mutex_);
        dirty.swap(dirty_);
        order.swap(dirty_order_);
        flush_queued_ = false;
    }
    for (int id : order) {
        if (IsInfoWindowControl(id) || !board_.Exists(id)) {
            continue;
        }
        uint32_t changes = dirty[id];
        if (widgets_.count(id) == 0) {
            CreateWidget(id);
            changes = ~0u;  // a new widget takes every state the control has
        }
        ApplyChanges(id, changes);
    }
}

void BoardMirror::CreateWidget(int id) {
    const ControlSpec spec = board_.Spec(id);
    QWidget* w = nullptr;
    switch (spec.kind) {
        case ControlKind::VScrollBar:
        case ControlKind::HScrollBar: {
            auto* bar = new QScrollBar(
                spec.kind == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal, window_);
            // Qt's maximum is the last reachable value: the declared maximum less the page.
            bar->setRange(board_.Lowest(id), board_.Highest(id));
            bar->setPageStep(std::max(spec.page, 1));
            bar->setSingleStep(1);
            connect(bar, &QScrollBar::valueChanged, this, [this, id](int v) {
                board_.SetValue(id, v);
                report_(id, ControlEvent::Changed, 0);
            });
            w = bar;
            break;
        }
        case ControlKind::TrackBar: {
            auto* slider = new QSlider(Qt::Horizontal, window_);
            slider->setRange(board_.Lowest(id), board_.Highest(id));
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(1);
            slider->setPageStep(1);
            connect(slider, &QSlider::valueChanged, this, [this, id](int v) {
                board_.SetValue(id, v);
                report_(id, ControlEvent::Changed, 0);
            });
            w = slider;
            break;
        }
        case ControlKind::ToggleButton: {
            auto* button = new ToggleButton(window_);
            connect(button, &QPushButton::clicked, this, [this, id](bool checked) {
                board_.SetValue(id, checked ? 1 : 0);
                report_(id, ControlEvent::Clicked, 0);
            });
            w = button;
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::PictureButton: {
            auto* button = new QPushButton(window_);
            if (spec.kind == ControlKind::PictureButton) {
                button->setIcon(QIcon(QPixmap::fromImage(ButtonPicture(id))));
                button->setIconSize(QSize(16, 16));
            }
            connect(button, &QPushButton::clicked, this,
                    [this, id] { report_(id, ControlEvent::Clicked, 0); });
            w = button;
            break;
        }
        case ControlKind::DropDownList: {
            auto* list = new DropDownList(window_);
            list->setEditable(false);
            // Every choice counts, the same item again included.
            connect(list, &QComboBox::activated, this, [this, id, list](int index) {
                board_.SetValue(id, index);
                // A choice from the open list and that list's closing are one user action.
                report_(id, ControlEvent::Changed, list->Closing() ? id : 0);
            });
            // After the choice, if any: Qt closes the list before it reports the choice.
            connect(
                list, &DropDownList::popupClosed, this,
                [this, id, list] {
                    list->TakeClosing();
                    report_(id, ControlEvent::ListClosed, 0);
                },
                Qt::QueuedConnection);
            w = list;
            break;
        }
        case ControlKind::StaticText: {
            auto* label = new QLabel(window_);
            label->setTextFormat(Qt::PlainText);
            if (spec.centred) {
                label->setAlignment(Qt::AlignCenter);
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            } else {
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            }
            w = label;
            break;
        }
        case ControlKind::Picture: {
            auto* indicator = new IndicatorWidget(window_);
            connect(indicator, &IndicatorWidget::rightClicked, this,
                    [this, id] { report_(id, ControlEvent::RightClick, 0); });
            const int n = id - ids::kChannelIndicatorFirst;
            if (n >= 0 && n < kChannelCount) {
                indicators_[static_cast<size_t>(n)] = indicator;
                indicator_versions_[static_cast<size_t>(n)] = 0;
            }
            w = indicator;
            break;
        }
    }
    w->setObjectName(QStringLiteral("control-%1").arg(id));
    w->setGeometry(spec.rect.x, spec.rect.y, spec.rect.w, spec.rect.h);
    w->show();
    widgets_[id] = w;
}

void BoardMirror::ApplyChanges(int id, uint32_t changes) {
    QWidget* w = widgets_[id];
    // A change made by the program raises no event.
    const QSignalBlocker blocker(w);
    if (changes & kChangeTooltip) {
        w->setToolTip(TooltipText(board_.Tooltip(id)));
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        if (changes & kChangeValue) {
            slider->setValue(board_.Value(id));
        }
    } else if (auto* list = qobject_cast<QComboBox*>(w)) {
        if (changes & kChangeItems) {
            list->clear();
            for (const std::string& item : board_.Items(id)) {
                list->addItem(FromCp1251(item));
            }
        }
        if (changes & (kChangeItems | kChangeValue)) {
            list->setCurrentIndex(board_.Value(id));
        }
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        if (changes & kChangeCaption) {
            button->setText(FromCp1251Literal(board_.Text(id)));
        }
        if (button->isCheckable() && (changes & kChangeValue)) {
            button->setChecked(board_.Value(id) != 0);
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        if (changes & kChangeCaption) {
            label->setText(FromCp1251(board_.Text(id)));
        }
        if (changes & kChangeColor) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, FromRgb(board_.TextColor(id)));
            label->setPalette(palette);
        }
    }
}

void BoardMirror::RefreshIndicators() {
    IndicatorPicture picture;
    for (int n = 1; n <= kChannelCount; ++n) {
        IndicatorWidget* w = indicators_[static_cast<size_t>(n - 1)];
        if (w != nullptr &&
            canvas_.CopyIfChanged(n, &indicator_versions_[static_cast<size_t>(n - 1)], &picture)) {
            w->SetPicture(picture);
        }
    }
}

}  // namespace orbilux
