// The XML library against pugixml and libxml2 on one project-shaped document
// of about 5 MB (ISO-8859-1): parsing from memory and writing the tree back.
// Prints MB/s for each (of the document's size, best of five repetitions)
// and the ratios.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <random>
#include <string>

#include "core/xml.h"

namespace {

// A project: sections of books with entities, each with nested settings
// whose values sit in the attribute "_"; some values carry bytes above 0x7F.
std::string MakeProject(size_t target) {
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* words[] = {"Alarm", "Pumpe", "Station", "Eingang", "Ausgang", "Meldung", "Zustand", "Wert"};
    const unsigned char high[] = {0xE4, 0xF6, 0xFC, 0xDF, 0xC4, 0xD6, 0xDC, 0xE9, 0xB0, 0x80, 0x9F};
    auto value = [&] {
        std::string v = words[pick(8)];
        v += ' ';
        v += std::to_string(pick(100000));
        if (pick(3) == 0)
            v += static_cast<char>(high[pick(sizeof high)]);
        if (pick(10) == 0)
            v += " & <x>";
        return v;
    };

    xmlistream doc;
    auto add = [](xmltag* parent, int kind, const std::string& name) {
        auto* n = new xmltag(kind, parent, name);
        parent->AddChild(n);
        return n;
    };
    xmltag* project = add(doc.GetRoot(), xmltag_def::KindElem, "Project");
    add(project, xmltag_def::KindAttr, "Version")->text = "3.1";
    const char* sections[] = {"AddressBook", "MessageBook", "VariableBook", "AlarmBook", "EventBook"};
    size_t roundSize = 0;
    for (int round = 0;; ++round) {
        for (const char* s : sections) {
            xmltag* section = add(project, xmltag_def::KindElem, s);
            add(section, xmltag_def::KindAttr, "Name")->text = std::string(s) + std::to_string(round);
            for (int e = 0; e < 50; ++e) {
                xmltag* entity = add(section, xmltag_def::KindElem, "Entity");
                add(entity, xmltag_def::KindAttr, "Key")->text = std::to_string(e).insert(0, 1, 'K');
                for (int g = 0; g < 3; ++g) {
                    xmltag* group = add(entity, xmltag_def::KindElem, "Group" + std::to_string(g));
                    for (int i = 0; i < 4; ++i)
                        add(add(group, xmltag_def::KindElem, "Item" + std::to_string(i)),
                            xmltag_def::KindAttr, "_")->text = value();
                }
            }
        }
        if (round == 0)
            roundSize = doc.ToString().size();
        if (static_cast<size_t>(round + 1) * roundSize >= target)
            return doc.ToString();
    }
}

const std::string& Document() {
    static const std::string text = MakeProject(5u << 20);
    return text;
}

void BM_Parse_Nalo(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        xmlistream doc(text);
        benchmark::DoNotOptimize(doc.GetRoot());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Parse_Pugixml(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        pugi::xml_document doc;
        auto r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1);
        if (!r)
            state.SkipWithError(r.description());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Parse_Libxml2(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_HUGE);
        if (!doc)
            state.SkipWithError("libxml2 could not parse the document");
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Write_Nalo(benchmark::State& state) {
    const std::string& text = Document();
    xmlistream doc(text);
    size_t written = 0;
    for (auto _ : state) {
        std::string s = doc.ToString();
        written = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    if (written != text.size())
        state.SkipWithError("written text differs in size from the document");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void BM_Write_Pugixml(benchmark::State& state) {
    const std::string& text = Document();
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_latin1);
    for (auto _ : state) {
        StringWriter w;
        doc.save(w, " ", pugi::format_indent, pugi::encoding_latin1);
        benchmark::DoNotOptimize(w.out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Write_Libxml2(benchmark::State& state) {
    const std::string& text = Document();
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOBLANKS);
    for (auto _ : state) {
        xmlChar* mem = nullptr;
        int size = 0;
        xmlDocDumpFormatMemoryEnc(doc, &mem, &size, "ISO-8859-1", 1);
        benchmark::DoNotOptimize(mem);
        xmlFree(mem);
    }
    xmlFreeDoc(doc);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_Parse_Nalo)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Parse_Pugixml)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Parse_Libxml2)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Write_Nalo)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Write_Pugixml)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Write_Libxml2)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Collects the MB/s of every run for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> mbps;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0 || r.run_type != Run::RT_Iteration)
                continue;
            double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
            // The best of the repetitions: the machine may be busy with other work.
            std::string name = r.run_name.function_name;
            double v = static_cast<double>(Document().size()) / (1024.0 * 1024.0) / seconds;
            if (v > mbps[name])
                mbps[name] = v;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("document: %zu bytes\n", Document().size());
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s %10s %10s %10s %14s %14s\n", "", "nalo", "pugixml", "libxml2", "nalo/pugixml",
                "nalo/libxml2");
    for (const char* what : {"Parse", "Write"}) {
        std::string w = what;
        double n = reporter.mbps["BM_" + w + "_Nalo"];
        double p = reporter.mbps["BM_" + w + "_Pugixml"];
        double l = reporter.mbps["BM_" + w + "_Libxml2"];
        std::printf("%-10s %7.1f MB/s %5.1f MB/s %5.1f MB/s %14.2f %14.2f\n", what, n, p, l, p ? n / p : 0.0,
                    l ? n / l : 0.0);
    }
    xmlCleanupParser();
    return 0;
}
