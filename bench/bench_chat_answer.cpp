// bench-chat-answer: one big answer of the support bot, within the API's
// 4 MB limit, arriving in the conversation: the stall of its arrival (the
// row measured, built and entering, the list scrolled to it, the viewport
// painted once), one frame of its entrance, and one wheel step through it
// with the viewport painted. Each benchmark reports the process's peak
// resident memory so far (maxrss_mb); run one answer per process to read it
// for that answer alone:
//   ninja -C build-release bench-chat-answer
//   for a in 0 1 2 3; do   # 1 MB of text, 1 MB without spaces, 5,000 links, a plain answer
//     QT_QPA_PLATFORM=offscreen build-release/bin/bench-chat-answer --benchmark_filter="answer:$a/"
//   done

#include "base/environment.h"
#include "state/chat.h"
#include "ui/screens/support/chat_list.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

enum class Answer { Text, NoSpaces, Links, Plain };

// About 1 MB of UTF-8: Russian prose, one unbroken token, or 5,000 links.
qv::ChatMessage answer(Answer kind)
{
    qv::ChatMessage m;
    m.fromUser = false;
    switch (kind) {
    case Answer::Text: {
        const QString sentence = QStringLiteral("Проверьте подключение, выберите другую страну или «Автовыбор» и "
                                                "напишите, если не поможет. ");
        while (m.text.toUtf8().size() < (1 << 20))
            m.text += sentence.repeated(64);
        break;
    }
    case Answer::NoSpaces:
        m.text = QStringLiteral("a1B2c3D4e5F6g7H8").repeated((1 << 20) / 16);
        break;
    case Answer::Links:
        m.text = QStringLiteral("Вот ваши ссылки:");
        for (int i = 0; i < 5000; ++i)
            m.items.append({QStringLiteral("link"),
                            QStringLiteral("https://quorvel.app/s/8f3a9c2e7b1d4e6fa0c5%1").arg(100000 + i)});
        break;
    case Answer::Plain:
        m.text = QStringLiteral("Проверьте подключение, выберите другую страну или «Автовыбор».");
        break;
    }
    return m;
}

double maxRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The support tab's list in a window, with the greeting and a question.
struct Scene {
    QList<qv::ChatMessage> chat;
    std::unique_ptr<QWidget> window;
    qv::support::ChatList *list;
    QImage target;

    Scene()
        : window(std::make_unique<QWidget>())
    {
        chat.append(qv::ChatMessage{qv::kChatWelcome, false, {}});
        chat.append(qv::ChatMessage{QStringLiteral("Пришлите все мои ссылки"), true, {}});
        window->resize(1000, 760);
        list = new qv::support::ChatList(window.get());
        list->setGeometry(0, 0, 760, 640);
        window->show();
        list->setChat(&chat, false);
        target = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    // The answer appended as AppState does, the list at its end, one paint.
    void arrive(const qv::ChatMessage &m)
    {
        chat.append(m);
        list->setChat(&chat, false);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        paint();
    }
    void paint()
    {
        target.fill(qv::bg);
        list->viewport()->render(&target);
    }
};

void label(benchmark::State &state)
{
    static const char *names[] = {"text", "nospace", "links", "plain"};
    state.SetLabel(names[state.range(0)]);
}

void BM_AnswerArrives(benchmark::State &state)
{
    const qv::ChatMessage m = answer(Answer(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        scene->arrive(m);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    label(state);
    state.counters["maxrss_mb"] = maxRssMb();
}

// One frame of the new row's entrance (the row fades in and rises).
void BM_AnswerEntranceFrame(benchmark::State &state)
{
    const qv::ChatMessage m = answer(Answer(state.range(0)));
    Scene scene;
    scene.arrive(m);
    // A little way into the entrance, where it then stays: no events run
    // while the frames are timed.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 120)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto _ : state)
        scene.paint();
    label(state);
    state.counters["maxrss_mb"] = maxRssMb();
}

// One wheel step of 40 pixels through the answer, the viewport painted.
void BM_AnswerScroll(benchmark::State &state)
{
    qv::EnvironmentOverride env;
    env->reducedMotion = true; // the entrance is over
    const qv::ChatMessage m = answer(Answer(state.range(0)));
    Scene scene;
    scene.arrive(m);
    QScrollBar *bar = scene.list->verticalScrollBar();
    bar->setValue(0);
    for (auto _ : state) {
        const int next = bar->value() + 40;
        bar->setValue(next > bar->maximum() ? 0 : next);
        scene.paint();
    }
    label(state);
    state.counters["maxrss_mb"] = maxRssMb();
}

void kinds(benchmark::internal::Benchmark *b)
{
    b->ArgName("answer");
    for (int kind = 0; kind < 4; ++kind)
        b->Arg(kind);
}

BENCHMARK(BM_AnswerArrives)->Apply(kinds)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerEntranceFrame)->Apply(kinds)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerScroll)->Apply(kinds)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qv::loadFonts();
    qv::buildTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
