// The configuration builder on a large subscription (50 profiles of 300
// routing rules each), against the floor that any builder pays: parsing the
// same text into a document and writing a document back as compact text.
// Prints each builder run as a multiple of the floor; exits with 1 when one
// is above the budget.

#include "vpn/xray_config.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using qv::Json;

// profile() numbers its names from 1 to this count, and lastCountry holds the last of those names
// as fixed text.
constexpr int profileCount = 50;
// rule() cycles through six shapes, so 300 rules give every shape 50 times in a profile.
constexpr int rulesPerProfile = 300;
// Only the CPU ratio is held to this, and a ratio of exactly 1.5 still passes.
constexpr double budget = 1.5;

Json strings(std::initializer_list<std::string> items)
{
    // An explicit array, so that no items give [] and not null.
    Json list = Json::array();
    for (const auto &item : items)
        list.push_back(item);
    return list;
}

// The index alone picks the shape. The profile enters only through n, so shapes 2 and 3 differ
// between profiles while the others repeat word for word.
Json rule(int profile, int index)
{
    Json r = Json::object();
    r["type"] = "field";
    // Profile 3 with index 8 gives "3-8"; 8 % 6 is 2, so its first domain is "domain:site3-8.com".
    const std::string n = std::to_string(profile) + "-" + std::to_string(index);
    switch (index % 6) {
    case 0:
        r["outboundTag"] = "direct";
        r["domain"] = strings({"geosite:category-ru", "regexp:\\.ru$", "regexp:\\.su$", "regexp:\\.xn--p1ai$"});
        break;
    case 1:
        r["outboundTag"] = "direct";
        r["ip"] = strings({"10." + std::to_string(index % 256) + ".0.0/16", "geoip:private", "geoip:ru"});
        break;
    case 2:
        r["outboundTag"] = "proxy";
        r["domain"] = strings({"domain:site" + n + ".com", "full:api." + n + ".example.org", "keyword:stream" + n});
        break;
    case 3:
        r["outboundTag"] = "direct";
        r["domain"] = strings({"geosite:category-ads-all", "domain:local" + n + ".lan", "full:printer.local"});
        break;
    case 4:
        r["outboundTag"] = "block";
        r["domain"] = strings({"geosite:category-ads-all", "regexp:^ads[0-9]+\\." + std::to_string(index) + "\\.net$"});
        break;
    default:
        // Indexes that reach this branch leave 5 or 11 when divided by 12, so the two tags
        // alternate: 5 and 17 go to "ru-v6", 11 and 23 to "proxy".
        r["outboundTag"] = index % 12 == 5 ? "ru-v6" : "proxy";
        r["network"] = "tcp,udp";
        // Written as text, from "1005" for index 5 to "1299" for index 299.
        r["port"] = std::to_string(1000 + index);
        break;
    }
    return r;
}

Json profile(int index)
{
    Json p = Json::object();
    // Counted from 1, while the server address below uses the index itself: index 49 is named 50
    // and connects to de49.
    p["remarks"] = "🇩🇪 Германия " + std::to_string(index + 1);
    p["log"] = Json::parse(R"({"access":"","error":"","loglevel":"warning"})");
    p["inbounds"] = Json::parse(R"([{"tag":"socks","port":10808,"listen":"127.0.0.1","protocol":"socks",)"
                                R"("settings":{"auth":"noauth","udp":true}}])");
    // Every outboundTag that rule() writes needs an outbound of that tag here: proxy, direct,
    // ru-v6 and block.
    Json outbounds = Json::array();
    Json proxy = Json::parse(R"({"tag":"proxy","protocol":"vless","settings":{"vnext":[{"port":443,"users":[{)"
                             R"("id":"5b1c1f4e-8a2d-4c0e-9f3a-2d7e6b9a1c44","encryption":"none",)"
                             R"("flow":"xtls-rprx-vision"}]}]},"streamSettings":{"network":"tcp","security":"reality",)"
                             R"("realitySettings":{"serverName":"www.microsoft.com","fingerprint":"chrome",)"
                             R"("publicKey":"Zx3q9bM1v0gk2mH7yYcT4oR8sLwE5uJ6nA1dQpFhK0c","shortId":"6ba85179"}}})");
    proxy["settings"]["vnext"][0]["address"] = "de" + std::to_string(index) + ".quorvel.net";
    outbounds.push_back(std::move(proxy));
    outbounds.push_back(Json::parse(R"({"tag":"direct","protocol":"freedom"})"));
    outbounds.push_back(Json::parse(R"({"tag":"ru-v6","protocol":"freedom","settings":{"domainStrategy":"UseIPv6"}})"));
    outbounds.push_back(Json::parse(R"({"tag":"block","protocol":"blackhole"})"));
    p["outbounds"] = std::move(outbounds);
    Json rules = Json::array();
    for (int i = 0; i < rulesPerProfile; ++i)
        rules.push_back(rule(index, i));
    p["routing"] = Json::object();
    p["routing"]["domainStrategy"] = "IPIfNonMatch";
    // Moved, because a copy would duplicate all 300 rules.
    p["routing"]["rules"] = std::move(rules);
    p["dns"] = Json::parse(R"({"servers":[{"address":"77.88.8.8","domains":["regexp:\\.ru$","regexp:\\.su$"],)"
                           R"("skipFallback":true},"1.1.1.1","8.8.8.8"],"queryStrategy":"UseIP"})");
    p["policy"] = Json::parse(R"({"levels":{"0":{"handshake":4,"connIdle":300}}})");
    return p;
}

// As the service sends it: indented text.
const std::string &subscription()
{
    // Built on the first call and shared afterwards. main() makes that call before any benchmark
    // runs, so no timing includes it.
    static const std::string text = [] {
        Json all = Json::array();
        for (int i = 0; i < profileCount; ++i)
            all.push_back(profile(i));
        return all.dump(2);
    }();
    return text;
}

// Must equal the remarks of the last profile, which profile(49) writes. A change to profileCount
// or to the wording there has to be repeated here.
const QString lastCountry = QStringLiteral(u"🇩🇪 Германия 50");
const std::string geoDir = "C:\\Users\\user\\AppData\\Roaming\\Quorvel\\geo";

// The divisor of every ratio in main(). Each pass parses the whole subscription and writes all of
// it back, and freeing the document is timed too.
void floor(benchmark::State &state)
{
    const std::string &text = subscription();
    for (auto _ : state) {
        const Json document = Json::parse(text);
        std::string out = document.dump();
        // Marks the text as used, so the compiler can't drop the work that made it.
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Times the builder on QString input. The conversions from UTF-8 stand before the loop and are not
// counted.
void buildText(benchmark::State &state, bool smart, bool last)
{
    const QString text = QString::fromStdString(subscription());
    const QString dir = QString::fromStdString(geoDir);
    // Without a value the builder is given no country at all, which is what the "auto" benchmark
    // measures.
    const std::optional<QString> country = last ? std::optional(lastCountry) : std::nullopt;
    for (auto _ : state) {
        QString out = qv::buildXrayConfig(text, dir, country, smart);
        benchmark::DoNotOptimize(out);
    }
    // Counts the UTF-8 bytes, not the QString's UTF-16 units, so the throughput compares directly
    // with floor() and buildUtf8().
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(subscription().size()));
}

void buildUtf8(benchmark::State &state, bool smart)
{
    const std::string &text = subscription();
    for (auto _ : state) {
        // The text goes in as the UTF-8 bytes it already is; only the country is still a QString.
        std::string out = qv::buildXrayConfig(std::string_view(text), geoDir, lastCountry, smart);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// The console report, plus the median times (CPU, wall) of every benchmark
// kept by name. CPU time is the steadier one on a shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool color)
        : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular)
    {
    }
    // Prints as usual, then keeps one pair of times per name. A median always overwrites, while a
    // single run only fills an empty place, so the median wins in whichever order they arrive.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            // The bare registered name, without suffixes such as the repetition count, so that
            // main() can look up "floor".
            const std::string name = run.run_name.function_name;
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && !medians.count(name)))
                medians[name] = {run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
        }
    }
    std::map<std::string, std::pair<double, double>> medians;
};

} // namespace

int main(int argc, char **argv)
{
    // Goes to stderr, which keeps stdout for the report.
    std::fprintf(stderr, "subscription: %d profiles of %d rules, %zu bytes\n", profileCount, rulesPerProfile,
                 subscription().size());

    // Five repetitions give RatioReporter a median to keep, and the single runs stay out of the
    // report.
    const auto setUp = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    setUp(benchmark::RegisterBenchmark("floor", floor));
    setUp(benchmark::RegisterBenchmark("build/plain/last", buildText, false, true));
    setUp(benchmark::RegisterBenchmark("build/smart/last", buildText, true, true));
    setUp(benchmark::RegisterBenchmark("build/plain/auto", buildText, false, false));
    setUp(benchmark::RegisterBenchmark("build-utf8/plain/last", buildUtf8, false));

    // Takes the flags it knows out of argv; whatever is left is reported as unrecognized and ends
    // the program with 2.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    // Colour codes are written only to a terminal, not into a file or a pipe.
    RatioReporter reporter(isatty(fileno(stdout)) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // When a filter leaves the floor out, or its time is zero, there is nothing to divide by: no
    // ratios are printed and the result is 0.
    const auto floorTime = reporter.medians.find("floor");
    if (floorTime == reporter.medians.end() || floorTime->second.first <= 0 || floorTime->second.second <= 0)
        return 0;
    bool withinBudget = true;
    for (const auto &[name, time] : reporter.medians) {
        if (name == "floor")
            continue;
        // With a floor of 20 ms, a builder run of 28 ms gives 1.40 and passes; 31 ms gives 1.55
        // and fails.
        const double cpu = time.first / floorTime->second.first;
        const double wall = time.second / floorTime->second.second;
        // One run above the budget keeps this false, but the loop goes on so that every ratio is
        // printed. Wall time is shown and never judged.
        withinBudget = withinBudget && cpu <= budget;
        std::printf("%-24s %.2f x floor CPU time, %.2f x wall time (budget %.1f)\n", name.c_str(), cpu, wall, budget);
    }
    return withinBudget ? 0 : 1;
}
