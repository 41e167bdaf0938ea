#include "NavigationGuideWindow.h"

#include "Application.h"
#include "Clock.h"
#include "LocationService.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "SystemFont.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThreadPool>
#include <QWindow>
#include <cmath>

namespace {
const QColor kPanel(28, 40, 52, 238);
const QColor kRoute(38, 160, 110);
const QColor kRouteEdge(20, 110, 70);

// The sign of the next manoeuvre: an arrow, or a flag at the end of the route.
class TurnIcon : public QWidget {
public:
    using Sign = NavigationGuideWindow::TurnSign;
    explicit TurnIcon(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("naviTurnIcon"));
        setAttribute(Qt::WA_TranslucentBackground);
    }
    Sign sign = Sign::Straight;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = std::min(width(), height());
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(s / 60.0, s / 60.0);
        QPen pen(Qt::white, 7, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (sign == Sign::Replanning) {
            // Two arrows chasing each other round: the route is being worked out again.
            for (int half = 0; half < 2; ++half) {
                p.save();
                p.rotate(180 * half);
                QPainterPath arc;
                arc.arcMoveTo(QRectF(-20, -20, 40, 40), 100);
                arc.arcTo(QRectF(-20, -20, 40, 40), 100, 140);
                p.drawPath(arc);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawPolygon(QPolygonF({QPointF(-24, 4), QPointF(-8, 4), QPointF(-16, 16)}));
                p.restore();
            }
            return;
        }
        if (sign == Sign::End) {
            p.drawLine(QPointF(-10, 24), QPointF(-10, -24));
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(-10, -24), QPointF(18, -15), QPointF(-10, -6)}));
            return;
        }
        QPainterPath path;
        QPointF tip;
        double heading = 0; // of the arrow head, degrees clockwise from up
        if (sign == Sign::Straight) {
            path.moveTo(0, 26);
            path.lineTo(0, -14);
            tip = QPointF(0, -26);
        } else if (sign == Sign::TurnBack) {
            path.moveTo(10, 26);
            path.lineTo(10, -6);
            path.arcTo(QRectF(-14, -18, 24, 24), 0, 180);
            path.lineTo(-14, 8);
            tip = QPointF(-14, 20);
            heading = 180;
        } else {
            const bool right = sign == Sign::Right;
            const double side = right ? 1 : -1;
            path.moveTo(-8 * side, 26);
            path.lineTo(-8 * side, 0);
            path.quadTo(-8 * side, -10, 4 * side, -10);
            path.lineTo(12 * side, -10);
            tip = QPointF(24 * side, -10);
            heading = right ? 90 : -90;
        }
        p.drawPath(path);
        p.save();
        p.translate(tip);
        p.rotate(heading);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(-11, 13), QPointF(11, 13)}));
        p.restore();
    }
};

QString durationText(double seconds)
{
    const int minutes = std::max(1, int(std::ceil(seconds / 60.0)));
    if (minutes < 60)
        return QStringLiteral("%1分钟").arg(minutes);
    return QStringLiteral("%1小时%2分钟").arg(minutes / 60).arg(minutes % 60);
}

// The turn's words on at most two lines of `width`: on one when they fit, else broken where the two
// lines come out most even (after "进入" when that is about as even), so that no line holds a lone
// character; a line still too long ends with "…".
QString fittedTurnText(const QString &words, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(words) <= width)
        return words;
    qsizetype cut = 1;
    double unevenness = std::numeric_limits<double>::infinity();
    for (qsizetype at = 1; at < words.size(); ++at) {
        if (words[at].isLowSurrogate())
            continue;
        double uneven = std::abs(metrics.horizontalAdvance(words.left(at)) - metrics.horizontalAdvance(words.mid(at)));
        if (words.left(at).endsWith(QStringLiteral("进入")))
            uneven -= metrics.horizontalAdvance(QStringLiteral("路路"));
        if (uneven < unevenness) {
            unevenness = uneven;
            cut = at;
        }
    }
    return metrics.elidedText(words.left(cut), Qt::ElideRight, width) + QLatin1Char('\n')
        + metrics.elidedText(words.mid(cut), Qt::ElideRight, width);
}

// The manoeuvre part of an instruction: "右转进入建国路，行驶320米" gives "右转进入建国路".
QString manoeuvre(const QString &instruction)
{
    const int comma = instruction.indexOf(QStringLiteral("，"));
    return comma < 0 ? instruction : instruction.left(comma);
}
} // namespace

NavigationGuideWindow::NavigationGuideWindow(const DrivingRoute &route, NaviUIDelegate *delegate, bool landscape)
    : QWidget(nullptr), delegate_(delegate)
{
    setObjectName(QStringLiteral("navigationGuideWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("导航"));
    const QSize phone = PhoneScreen::main().size();
    setFixedSize(landscape ? phone.transposed() : phone);

    map_ = new MapView(this);
    map_->setDelegate(this);
    map_->setShowsScale(true);
    map_->setShowsUserLocation(true);
    map_->setUserTrackingMode(MapView::UserTrackingMode::Heading);

    turnPanel_ = new QWidget(this);
    turnPanel_->setObjectName(QStringLiteral("naviTurnPanel"));
    turnPanel_->setAutoFillBackground(true);
    QPalette panel = turnPanel_->palette();
    panel.setColor(QPalette::Window, kPanel);
    turnPanel_->setPalette(panel);
    turnIcon_ = new TurnIcon(turnPanel_);
    turnDistance_ = new QLabel(turnPanel_);
    turnDistance_->setObjectName(QStringLiteral("naviTurnDistance"));
    turnDistance_->setFont(systemFont(26));
    turnDistance_->setStyleSheet(QStringLiteral("color: white;"));
    turnText_ = new QLabel(turnPanel_);
    turnText_->setObjectName(QStringLiteral("naviTurnText"));
    turnText_->setFont(systemFont(15));
    turnText_->setStyleSheet(QStringLiteral("color: rgb(220, 230, 240);"));
    turnText_->setTextFormat(Qt::PlainText);

    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName(QStringLiteral("naviBottomBar"));
    bottomBar_->setAutoFillBackground(true);
    QPalette bar = bottomBar_->palette();
    bar.setColor(QPalette::Window, QColor(255, 255, 255, 245));
    bottomBar_->setPalette(bar);
    remaining_ = new QLabel(bottomBar_);
    remaining_->setObjectName(QStringLiteral("naviRemaining"));
    remaining_->setFont(systemFont(16));
    remaining_->setStyleSheet(QStringLiteral("color: rgb(40, 40, 40);"));
    arrival_ = new QLabel(bottomBar_);
    arrival_->setObjectName(QStringLiteral("naviArrival"));
    arrival_->setFont(systemFont(12));
    arrival_->setStyleSheet(QStringLiteral("color: rgb(120, 120, 120);"));
    exit_ = new QPushButton(QStringLiteral("退出导航"), bottomBar_);
    exit_->setObjectName(QStringLiteral("naviExitButton"));
    exit_->setFont(systemFont(15));
    exit_->setCursor(Qt::PointingHandCursor);
    exit_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(230, 70, 60); background: rgb(245, 245, 245);"
                                        " border: 1px solid rgb(225, 225, 225); border-radius: 6px; }"
                                        "QPushButton:pressed { background: rgb(230, 230, 230); }"));
    connect(exit_, &QPushButton::clicked, this, &NavigationGuideWindow::endNavigation);

    voice_ = new SpeechSynthesizer(this);
    voice_->setDelegate(this);
    locator_ = new LocationService(this);
    connect(locator_, &LocationService::didUpdateUserLocation, this, &NavigationGuideWindow::takeFix);

    layoutPanels();
    takeRoute(route);
}

NavigationGuideWindow::~NavigationGuideWindow()
{
    if (phone_)
        phone_->setCovered(false);
    map_->setDelegate(nullptr);
    voice_->setDelegate(nullptr);
}

void NavigationGuideWindow::takeRoute(const DrivingRoute &route)
{
    route_ = route;
    matcher_ = RouteMatcher(route_);
    line_ = matcher_.line();
    along_ = matcher_.along();
    stepEnds_ = matcher_.stepEnds();
    progress_ = 0;
    driverAlong_ = 0;
    driverOff_ = 0;
    step_ = 0;
    announced_ = 0;
    offRoute_ = 0;
    clearlyOff_ = false;

    map_->removeOverlays(map_->overlays());
    map_->removeAnnotations(map_->annotations());
    map_->addOverlay(Polyline::polylineWithPoints(line_));
    auto end = std::make_shared<PointAnnotation>();
    end->coordinate = route_.terminal.location;
    end->title = QStringLiteral("终点");
    map_->addAnnotation(end);
    map_->setZoomLevel(17);
    if (!line_.isEmpty())
        centreMapOn(MapGeometry::coordinateForMapPoint(line_.first()), false);
    updatePanels();
}

void NavigationGuideWindow::start()
{
    // Guidance is part of the phone: the app stays active while it has the focus.
    Application::shared().addOwnWindow(this);
    phone_ = PhoneWindow::keyWindow();
    show();
    activateWindow();
    map_->viewWillAppear();
    speak(QStringLiteral("开始导航，全程") + RoutePlanner::distanceText(route_.distance) + QStringLiteral("，预计用时")
          + durationText(route_.duration));
    if (!route_.steps.isEmpty())
        speak(route_.steps.first().entranceInstruction);
    locator_->startUserLocationService();
}

void NavigationGuideWindow::endNavigation()
{
    if (ended_)
        return;
    ended_ = true;
    locator_->stopUserLocationService();
    map_->viewWillDisappear();
    queue_.clear();
    voice_->stopSpeaking();
    const bool hadFocus = isActiveWindow() || (windowHandle() && windowHandle()->isActive());
    hide();
    // Back to the phone's window, which gets the focus back when guidance had it: typing reaches
    // its fields again.
    if (hadFocus && phone_ && phone_->isVisible())
        phone_->activateWindow();
    emit ended();
    if (NaviUIDelegate *d = delegate_.get())
        d->onExitNaviUI({});
    deleteLater();
}

void NavigationGuideWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    endNavigation();
}

double NavigationGuideWindow::distanceFromDriver(double along) const
{
    return driverOff_ + std::max(0.0, along - driverAlong_);
}

double NavigationGuideWindow::remainingDistance() const
{
    return distanceFromDriver(along_.isEmpty() ? 0.0 : along_.last());
}

void NavigationGuideWindow::takeFix(const QGeoPositionInfo &fix)
{
    if (ended_ || !fix.isValid())
        return;
    lastFix_ = fix;
    const MapCoordinate here{fix.coordinate().latitude(), fix.coordinate().longitude()};
    const MapPoint p = MapGeometry::mapPointForCoordinate(here);
    // The way the car drives, and where it is: on the stretch of the route beside which it drives
    // that way, or else on the street it drives along; a fix strays to the side of both.
    const std::optional<double> heading = NavigationManager::headingOf(fix);
    const bool following = !arrived_ && !replanning_ && line_.size() >= 2;
    const std::optional<RouteMatcher::Match> matched = following ? matcher_.match(p, heading, progress_) : std::nullopt;
    const MapPoint car = matched ? matched->point : RouteMatcher::streetPosition(p, heading).value_or(p);
    QGeoPositionInfo shown = fix;
    QGeoCoordinate at = fix.coordinate();
    const MapCoordinate carAt = MapGeometry::coordinateForMapPoint(car);
    at.setLatitude(carAt.latitude);
    at.setLongitude(carAt.longitude);
    shown.setCoordinate(at);
    map_->updateLocationData(shown);
    centreMapOn(carAt, true);
    if (!following)
        return;

    if (matched) {
        // Distances are told from where the car is on the route.
        driverAlong_ = matched->along;
        driverOff_ = matched->gap;
        offRoute_ = 0;
        clearlyOff_ = false;
        progress_ = std::max(progress_, matched->along);
    } else {
        const RouteMatcher::Match nearest = matcher_.nearest(p, progress_);
        driverAlong_ = nearest.along;
        driverOff_ = nearest.gap;
        // Far from the route the car has left it. Nearer, driving beside no stretch of its way, it
        // is leaving it (past a turn it did not take, turned where the route goes on, turned back)
        // unless it is still within a few metres of it, turning at a corner of the route; a fix that
        // strays is not enough, two in a row are.
        clearlyOff_ = nearest.gap > RouteMatcher::kStray;
        if (clearlyOff_ || (heading && nearest.gap > kLeavingDistance)) {
            // No step of this route fits any more, and none is announced.
            if (++offRoute_ >= kOffRouteFixes) {
                if (offRoute_ == kOffRouteFixes) // said once; a plan that found no way is tried again at once
                    speak(QStringLiteral("您已偏离路线，正在重新规划路线"));
                // From where the car is on the street it drives along, the way it drives.
                replanFrom(MapGeometry::coordinateForMapPoint(RouteMatcher::streetPosition(p, heading).value_or(p)), heading);
            }
            updatePanels();
            return;
        }
        // Turning at a corner: not taken past it until it drives the route's way.
        offRoute_ = 0;
    }
    // A step is over once the car is on the next one, not while it is at the corner between them,
    // where it may yet go straight on.
    while (step_ + 1 < stepEnds_.size() && progress_ > stepEnds_[step_] + kAtCorner)
        ++step_;
    // The turns coming up within the announcing distance, in one sentence: close turns follow
    // each other too fast for one sentence each.
    announced_ = std::max(announced_, step_);
    QString sentence;
    while (announced_ + 1 < route_.steps.size() && distanceFromDriver(stepEnds_[announced_]) <= kAnnounceDistance) {
        ++announced_;
        const QString turn = manoeuvre(route_.steps[announced_].entranceInstruction);
        sentence += sentence.isEmpty() ? QStringLiteral("前方") + RoutePlanner::distanceText(distanceFromDriver(stepEnds_[announced_ - 1]))
                + QStringLiteral("，") + turn
                                       : QStringLiteral("，随后") + turn;
    }
    if (!sentence.isEmpty())
        speak(sentence);
    // Arrived within the arrival distance of the end, or where the route leaves the street for an
    // end beside it: nothing is left to drive.
    if (remainingDistance() <= kArrivalDistance || (matched && matched->along >= matcher_.streetEnd() - kAtCorner)) {
        arrived_ = true;
        arrivedAt_ = Clock::nowDateTime();
        speak(QStringLiteral("已到达目的地附近，本次导航结束"));
    }
    updatePanels();
}

void NavigationGuideWindow::centreMapOn(MapCoordinate place, bool animated)
{
    // The turn panel covers the top of the map: the place goes to the middle of the part below it,
    // so that neither the driver's mark nor a pin standing next to it lies under the panel.
    const double covered = turnPanel_->geometry().bottom() + 1 - map_->y();
    MapPoint centre = MapGeometry::mapPointForCoordinate(place);
    centre.y -= covered / 2 * map_->mapPointsPerPoint();
    map_->setCenterCoordinate(MapGeometry::coordinateForMapPoint(centre), animated);
}

void NavigationGuideWindow::replanFrom(MapCoordinate here, std::optional<double> heading)
{
    replanning_ = true;
    const quint64 replan = ++replan_;
    const RoutePlace from{here, QStringLiteral("起点")};
    const RoutePlace to = route_.terminal;
    QPointer<NavigationGuideWindow> self(this);
    QThreadPool::globalInstance()->start([self, from, to, heading, replan] {
        // Setting off the way the car drives: a car that has left the route at a crossing is not
        // sent back across it.
        const std::optional<DrivingRoute> route = RoutePlanner::plan(from, to, {}, heading);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, route, replan] {
                if (!self || self->ended_ || replan != self->replan_)
                    return;
                self->replanning_ = false;
                if (!route)
                    return; // keep the old route; the next fixes try again
                self->takeRoute(*route);
                if (!self->route_.steps.isEmpty())
                    self->speak(QStringLiteral("已为您重新规划路线，") + self->route_.steps.first().entranceInstruction);
                // The car has driven on while the route was worked out: it is placed on the new route
                // where it is now, so that the distances count from there.
                self->takeFix(self->lastFix_);
            },
            Qt::QueuedConnection);
    });
}

void NavigationGuideWindow::speak(const QString &text)
{
    spoken_.append(text);
    if (voice_->isSpeaking()) {
        queue_.append(text);
        return;
    }
    voice_->startSpeaking(text);
}

void NavigationGuideWindow::onCompleted(const SpeechError &, quint64)
{
    if (!queue_.isEmpty() && !voice_->isSpeaking())
        voice_->startSpeaking(queue_.takeFirst());
}

NavigationGuideWindow::TurnSign NavigationGuideWindow::turnSign(int from, int to)
{
    const int turn = RoutePlanner::clockwiseTurn(from, to);
    if (turn == 0)
        return TurnSign::Straight;
    if (turn == 6)
        return TurnSign::TurnBack;
    return turn < 6 ? TurnSign::Right : TurnSign::Left;
}

NavigationGuideWindow::TurnSign NavigationGuideWindow::shownTurn() const { return static_cast<TurnIcon *>(turnIcon_)->sign; }

void NavigationGuideWindow::updatePanels()
{
    auto *icon = static_cast<TurnIcon *>(turnIcon_);
    const bool last = step_ + 1 >= route_.steps.size();
    const double toTurn = distanceFromDriver(stepEnds_.value(step_));
    QString words;
    if (arrived_) {
        icon->sign = TurnSign::End;
        turnDistance_->setText(QStringLiteral("已到达"));
        words = QStringLiteral("目的地附近");
    } else if (replanning_ || clearlyOff_ || offRoute_ >= kOffRouteFixes) {
        icon->sign = TurnSign::Replanning;
        turnDistance_->setText(QStringLiteral("已偏离路线"));
        words = QStringLiteral("正在重新规划路线");
    } else if (last) {
        icon->sign = TurnSign::End;
        turnDistance_->setText(RoutePlanner::distanceText(toTurn));
        words = QStringLiteral("后到达终点");
    } else {
        const DrivingStep &next = route_.steps[step_ + 1];
        icon->sign = turnSign(route_.steps[step_].direction, next.direction);
        turnDistance_->setText(RoutePlanner::distanceText(toTurn));
        words = QStringLiteral("后") + manoeuvre(next.entranceInstruction);
    }
    turnText_->setText(fittedTurnText(words, turnText_->font(), turnText_->width()));
    icon->update();
    if (arrived_) {
        // The guidance is over: nothing is left to drive, whatever the car does now.
        remaining_->setText(QStringLiteral("已到达目的地"));
        arrival_->setText(arrivedAt_.toString(QStringLiteral("HH:mm")) + QStringLiteral(" 到达"));
        return;
    }
    const double left = remainingDistance();
    const double total = std::max(1.0, along_.isEmpty() ? 1.0 : along_.last());
    const double seconds = route_.duration * std::min(left, total) / total;
    remaining_->setText(QStringLiteral("剩余 ") + RoutePlanner::distanceText(left) + QStringLiteral("  ") + durationText(seconds));
    arrival_->setText(QStringLiteral("预计 ")
                      + Clock::nowDateTime().addSecs(qint64(std::ceil(seconds))).toString(QStringLiteral("HH:mm"))
                      + QStringLiteral(" 到达"));
}

// Guidance fills the phone's screen: the phone's window behind it shows nothing while it is up.
void NavigationGuideWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (phone_)
        phone_->setCovered(true);
}

void NavigationGuideWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (phone_)
        phone_->setCovered(false);
}

void NavigationGuideWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void NavigationGuideWindow::layoutPanels()
{
    map_->setGeometry(0, 0, width(), height() - 56); // the bottom bar keeps the scale bar clear
    const int panelW = std::min(250, width() / 2 - 10);
    turnPanel_->setGeometry(10, 10, panelW, 96);
    turnIcon_->setGeometry(10, 14, 64, 68);
    turnDistance_->setGeometry(84, 12, panelW - 92, 36);
    turnText_->setGeometry(84, 48, panelW - 92, 42);
    bottomBar_->setGeometry(0, height() - 56, width(), 56);
    remaining_->setGeometry(16, 6, width() / 2, 26);
    arrival_->setGeometry(16, 30, width() / 2, 20);
    exit_->setGeometry(width() - 126, 10, 110, 36);
}

AnnotationView *NavigationGuideWindow::viewForAnnotation(MapView *map, const Annotation &annotation)
{
    auto *view = map->dequeueReusableAnnotationView(QStringLiteral("naviEnd"));
    if (!view)
        view = new PinAnnotationView(annotation, QStringLiteral("naviEnd"));
    view->setAnnotation(annotation);
    return view;
}

PolylineView *NavigationGuideWindow::viewForOverlay(MapView *, const Overlay &overlay)
{
    auto *view = new PolylineView(overlay);
    view->fillColor = kRoute;
    view->strokeColor = kRouteEdge;
    view->lineWidth = 8;
    return view;
}

QImage NavigationGuideWindow::snapshot() const
{
    const double scale = PhoneScreen::main().scale();
    QImage image(size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    const_cast<NavigationGuideWindow *>(this)->render(&image);
    return image;
}
