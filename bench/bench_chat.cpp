// bench-chat: the support conversation of 2,000 messages — measuring every
// row, one scroll step (rows built and dropped, the viewport painted), and
// the widgets alive while scrolling.
//   ninja -C build-release bench-chat && QT_QPA_PLATFORM=offscreen build-release/bin/bench-chat

#include "base/environment.h"
#include "state/chat.h"
#include "ui/screens/support/chat_list.h"
#include "ui/screens/support/chat_views.h"
#include "ui/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

namespace {

// Times a generated support conversation in two ways: one benchmark only computes row sizes, with
// no window, and the other scrolls a real list widget and paints its viewport into an image. Both
// take their messages from the same generator, whose result depends only on the count, so runs
// stay comparable. The application object, fonts and theme are set up before the benchmarks run,
// since measuring and painting text rely on them.
QList<qv::ChatMessage> conversation(int count)
{
    QList<qv::ChatMessage> chat;
    for (int i = 0; i < count; ++i) {
        qv::ChatMessage m;
        m.fromUser = i % 2 == 1;
        m.text = m.fromUser ? QStringLiteral("Вопрос номер %1: не открываются сайты").arg(i)
                            : QStringLiteral("Ответ номер %1: выключите и включите VPN, выберите другую страну или "
                                             "«Автовыбор», и напишите, если не поможет.")
                                  .arg(i);
        // One message in ten carries an item (0, 10, 20 and so on), so 2,000 messages hold 200 of
        // them.
        if (i % 10 == 0 && !m.fromUser)
            m.items = {{QStringLiteral("human"), QStringLiteral("https://t.me/quorvel_support")}};
        chat.append(m);
    }
    return chat;
}

void BM_MeasureConversation(benchmark::State &state)
{
    const auto chat = conversation(int(state.range(0)));
    for (auto _ : state) {
        int total = 0;
        for (const auto &m : chat)
            total += qv::support::Bubble::measure(m, 520).size.height();
        // Keeps the compiler from removing the measuring loop, whose sum is not used otherwise.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureConversation)->Arg(2000)->Unit(benchmark::kMillisecond);

// One wheel step of 40 pixels through the conversation, with the viewport
// painted as the window would.
void BM_ScrollStep(benchmark::State &state)
{
    qv::EnvironmentOverride env;
    env->reducedMotion = true;
    const auto chat = conversation(2000);
    QWidget window;
    window.resize(1000, 760);
    auto *list = new qv::support::ChatList(&window);
    list->setGeometry(0, 0, 760, 760);
    window.show();
    // The list is given the conversation by pointer; chat is declared before window, so it is
    // destroyed after the list.
    list->setChat(&chat, false);
    QImage target(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list->verticalScrollBar();
    int maxRows = 0;
    for (auto _ : state) {
        const int next = bar->value() + 40;
        // Past the end the scroll jumps back to the top, so any number of iterations keeps moving:
        // with a maximum of 1000, 980 leads to 1020 and so to 0.
        bar->setValue(next > bar->maximum() ? 0 : next);
        target.fill(qv::bg);
        list->viewport()->render(&target);
        maxRows = std::max(maxRows, int(list->builtRows().size()));
    }
    state.counters["rows_alive_max"] = maxRows;
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMicrosecond);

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
