// The reference: the same two start-up windows and the registered test window, written directly
// in Qt 6 Widgets as one would write them by hand. No window descriptions, no component layer: the
// benchmarks compare geotest against this to tell what our layer costs over plain Qt.
//
//   reference                  the test window as a caption strip and the registration window
//   reference --registered     the test window as it is after registering "ab ab, ab", clock running
// Without --registered, the registration window's button registers as the program's does (without
// checking the fields), for timing the press of the button to the test window drawn.
//
// Places, sizes, texts, fonts and colours are those of the two window descriptions, with the
// installed families the program substitutes for the designer's; the pictures are the program's,
// decoded by Qt's own JPEG plugin from embedded resources.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <cstring>

namespace {

QFont Font(const QString &family, int pixels, bool bold = false, bool italic = false, bool underline = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

const QString Sans = QStringLiteral("PT Sans");
const QString Serif = QStringLiteral("PT Serif");
const QString Chancery = QStringLiteral("Z003");

// A top-level window whose designed size is its outer size, frame and caption included. The frame
// is known only once the window manager has put it on; then the client area is made to fit.
class Window : public QWidget {
public:
    Window(const QString &title, QRect outer, const QColor &background) : outer_(outer)
    {
        setWindowTitle(title);
        // The designer's font colour is the window text colour, in every state: disabled controls too.
        QPalette p = palette();
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Window, background);
        setPalette(p);
        setAutoFillBackground(true);
        setFont(Font(Sans, 11));
        Place();
    }

    void SetOuterSize(int width, int height)
    {
        outer_.setSize(QSize(width, height));
        Place();
    }

protected:
    bool event(QEvent *e) override
    {
        const bool r = QWidget::event(e);
        if (!framed_ && (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize))
            if (windowHandle() && !windowHandle()->frameMargins().isNull())
                Place();
        return r;
    }

private:
    void Place()
    {
        const QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        framed_ = !m.isNull();
        resize(std::max(1, outer_.width() - m.left() - m.right()), std::max(1, outer_.height() - m.top() - m.bottom()));
        move(outer_.topLeft()); // a window's position is that of its frame
    }

    QRect outer_;
    bool framed_ = false;
};

// A raised or lowered box, or an etched frame, in the light and mid colours of the palette.
class Bevel : public QWidget {
public:
    enum Shape { Box, Frame };
    Bevel(QWidget *parent, QRect r, Shape shape, bool raised) : QWidget(parent), shape_(shape), raised_(raised)
    {
        setGeometry(r);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Mid);
        const QColor first = raised_ ? light : dark, second = raised_ ? dark : light;
        const int w = width(), h = height();
        if (shape_ == Box) {
            p.setPen(first);
            p.drawLine(0, 0, w - 1, 0);
            p.drawLine(0, 0, 0, h - 1);
            p.setPen(second);
            p.drawLine(0, h - 1, w - 1, h - 1);
            p.drawLine(w - 1, 0, w - 1, h - 1);
        } else {
            p.setPen(first);
            p.drawRect(0, 0, w - 2, h - 2);
            p.setPen(second);
            p.drawRect(1, 1, w - 2, h - 2);
        }
    }

private:
    Shape shape_;
    bool raised_;
};

// A label at its place, as large as its text.
QLabel *Label(QWidget *parent, int x, int y, const QString &text, const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setFont(font);
    l->move(x, y);
    l->resize(l->sizeHint());
    return l;
}

// A text of a fixed size that wraps at word boundaries.
QLabel *TextBox(QWidget *parent, QRect r, const QString &text, const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    l->setFocusPolicy(Qt::NoFocus);
    l->setFont(font);
    l->setGeometry(r);
    return l;
}

QLabel *Picture(QWidget *parent, QRect r, const QString &resource)
{
    auto *l = new QLabel(parent);
    l->setPixmap(QPixmap(resource));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(r);
    return l;
}

QPushButton *Button(QWidget *parent, QRect r, const QString &text, const QFont &font)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    b->setFont(font);
    b->setGeometry(r);
    return b;
}

QListWidget *Ticks(QWidget *parent, QRect r, int pixels)
{
    auto *list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(Font(Sans, pixels));
    for (int n = 1; n <= 25; ++n) {
        auto *item = new QListWidgetItem(QString::number(n), list);
        item->setFlags(Qt::ItemIsEnabled); // ticked by the program only
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, 13));
    }
    list->setEnabled(false);
    list->setGeometry(r);
    return list;
}

// Focus that arrives by keyboard or with the window highlights the whole text, so typing starts afresh.
class SelectAllOnFocus : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(e)->reason() != Qt::MouseFocusReason)
            static_cast<QComboBox *>(watched)->lineEdit()->selectAll();
        return false;
    }
};

const char *const Topics[25] = {
    "1 (Элементы прямоугольного треугольника)", "2 (Правильные многоугольники)", "3 (Площадь ромба)",
    "4 (Координаты)", "5 (Площадь трапеции)", "6 (Векторы)", "7 (Элементы треугольника)", "8 (Площадь трапеции)",
    "9 (Скалярное произведение векторов)", "10 (Элементы треугольника)", "11 (Уравнение окружности)",
    "12 (Описанные многоугольники)", "13 (Векторы)", "14 (Элементы треугольника)", "15 (Элементы окружности)",
    "16 (Окружность)", "17 (Вписанные и описанные многоугольники)", "18 (Элементы параллелограмма)",
    "19 (Описанный треугольник)", "20 (Элементы окружности)", "21 (Вписанный треугольник)",
    "22 (Описанный треугольник)", "23 (Площади)", "24 (Уравнение прямой)", "25 (Векторы)"};

struct TestWindow {
    Window *window = nullptr;
    QComboBox *tasks = nullptr;
    QRadioButton *options[4] = {};
    QPushButton *answer = nullptr, *finish = nullptr;
    QLabel *clock = nullptr, *identity = nullptr;
};

TestWindow BuildTestWindow()
{
    TestWindow t;
    auto *w = t.window = new Window(QStringLiteral("Зарегистрируйтесь. Задания появятся после нажатия на кнопку"),
                                    QRect(264, 162, 720, 27), QApplication::palette().color(QPalette::Button));
    const QFont f11 = Font(Sans, 11), f15 = Font(Sans, 15), f20 = Font(Sans, 20), under15 = Font(Sans, 15, false, false, true);

    // What is drawn on the background first, then the controls above it.
    Label(w, 760, 200, QStringLiteral("Решено задач:"), f11);
    Label(w, 760, 272, QStringLiteral("Из них верно:"), f11);
    t.clock = Label(w, 736, 88, QStringLiteral("0:00"), f20);
    t.clock->resize(t.clock->fontMetrics().horizontalAdvance(QStringLiteral("000:00")), t.clock->height());
    Label(w, 721, 64, QStringLiteral("Время прохождения теста:"), under15);
    Label(w, 48, 184, QStringLiteral("Варианты ответов:"), Font(Chancery, 19, false, true));
    Label(w, 568, 48, QStringLiteral("Решенные:"), f11);
    Label(w, 632, 48, QStringLiteral("Верно решенные:"), f11);
    Label(w, 728, 352, QStringLiteral("Ваша оценка - "), f20);
    new Bevel(w, QRect(560, 40, 343, 361), Bevel::Box, true);
    Label(w, 736, 16, QStringLiteral("Статистика"), f20);
    new Bevel(w, QRect(16, 40, 497, 361), Bevel::Box, true);
    Label(w, 32, 16, QStringLiteral("Выберите Номер Задания"), under15);
    Picture(w, QRect(288, 200, 161, 81), QStringLiteral(":/correct.jpg"))->hide();
    Picture(w, QRect(272, 296, 193, 81), QStringLiteral(":/wrong.jpg"))->hide();
    new Bevel(w, QRect(528, 8, 17, 449), Bevel::Box, true);

    auto *tasks = t.tasks = new QComboBox(w);
    tasks->setEditable(true);
    tasks->setInsertPolicy(QComboBox::NoInsert);
    tasks->setCompleter(nullptr);
    tasks->setMaxVisibleItems(8);
    tasks->setFont(f11);
    for (int i = 0; i < 25; ++i) {
        tasks->addItem(QString::fromUtf8(Topics[i]));
        tasks->setItemData(i, QSize(0, 13), Qt::SizeHintRole);
    }
    tasks->setCurrentIndex(-1);
    tasks->lineEdit()->setText(QStringLiteral("Выберите Номер Задания"));
    tasks->setEnabled(false);
    tasks->setGeometry(216, 16, 273, 21);
    tasks->installEventFilter(new SelectAllOnFocus(tasks));

    TextBox(w, QRect(48, 80, 433, 81), QString(), Font(Sans, 13, true, true));
    const QColor optionColour(0xD7, 0xE4, 0xF2);
    for (int i = 0; i < 4; ++i) {
        auto *r = t.options[i] = new QRadioButton(w);
        r->setFont(f15);
        QPalette p = r->palette();
        p.setColor(QPalette::Window, optionColour);
        p.setColor(QPalette::Button, optionColour);
        r->setPalette(p);
        r->setAutoFillBackground(true);
        r->setEnabled(false);
        r->setGeometry(48, 208 + 48 * i, i == 0 ? 170 : 169, 33);
    }
    t.answer = Button(w, QRect(48, 416, 161, 41), QStringLiteral("Ответить"), Font(Serif, 19));
    t.answer->hide();
    t.finish = Button(w, QRect(736, 416, 161, 41), QStringLiteral("Закончить"), Font(Serif, 20));
    t.finish->hide();
    TextBox(w, QRect(765, 224, 49, 25), QStringLiteral("0"), f11);
    TextBox(w, QRect(765, 296, 49, 25), QStringLiteral("0"), f11);
    t.identity = Label(w, 561, 16, QStringLiteral("Имя, Фамилия, Класс"), f15);
    t.identity->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    Ticks(w, QRect(656, 62, 41, 330), 11);
    Ticks(w, QRect(576, 62, 41, 330), 12);
    TextBox(w, QRect(864, 352, 4, 4), QString(), f20)->setWordWrap(false);
    Button(w, QRect(736, 416, 161, 41), QStringLiteral("Выйти"), Font(Serif, 20))->hide();
    return t;
}

Window *BuildRegistrationWindow()
{
    auto *w = new Window(QStringLiteral("Регистрация"), QRect(264, 186, 720, 506), Qt::white);
    const QFont f13 = Font(Sans, 13);
    Picture(w, QRect(16, 60, 321, 381), QStringLiteral(":/welcome.jpg"));
    Label(w, 368, 110, QStringLiteral("Ввведите ваше имя:"), f13);
    Label(w, 368, 174, QStringLiteral("Введите вашу фамилию:"), f13);
    Label(w, 368, 238, QStringLiteral("Введите ваш класс:"), f13);
    Label(w, 432, 62, QStringLiteral("Регистрация"), Font(Chancery, 29, false, true));
    new Bevel(w, QRect(352, 102, 313, 201), Bevel::Frame, false);
    Picture(w, QRect(168, 8, 393, 49), QStringLiteral(":/banner.jpg"));
    Picture(w, QRect(392, 384, 249, 89), QStringLiteral(":/credits.jpg"));
    for (int y : {134, 198, 262}) {
        auto *edit = new QLineEdit(w);
        edit->setFont(Font(Sans, 11));
        edit->setGeometry(368, y, 281, 21);
    }
    Button(w, QRect(408, 326, 193, 41), QStringLiteral("Начать Тестирование"), Font(Chancery, 20, false, true));
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    bool registered = false;
    for (int i = 1; i < argc; ++i)
        registered = registered || !std::strcmp(argv[i], "--registered");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    QTranslator translator;
    if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);

    TestWindow test = BuildTestWindow();
    Window *registration = BuildRegistrationWindow();

    int seconds = 0;
    QTimer tick;
    tick.setTimerType(Qt::CoarseTimer);
    QObject::connect(&tick, &QTimer::timeout, test.clock, [&] {
        ++seconds;
        test.clock->setText(QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')));
    });

    auto registerPupil = [&] {
        test.window->setWindowTitle(QStringLiteral("Тест"));
        test.window->SetOuterSize(940, 520);
        test.identity->setText(QStringLiteral("ab ab, ab"));
        test.identity->resize(test.identity->sizeHint());
        test.answer->show();
        test.finish->show();
        test.tasks->setEnabled(true);
        for (QRadioButton *r : test.options)
            r->setEnabled(true);
        tick.start(1000);
    };
    if (registered) {
        registerPupil();
    } else {
        QObject::connect(registration->findChild<QPushButton *>(), &QPushButton::clicked, registration, [&] {
            registerPupil();
            registration->hide();
        });
        registration->show();
    }
    test.window->show();
    const int r = app.exec();
    delete registration;
    delete test.window;
    return r;
}
