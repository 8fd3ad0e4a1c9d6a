// The XML library against pugixml and libxml2 on one project-shaped document
// of about 5 MB (ISO-8859-1): parsing from memory, writing the tree back, the
// peak memory of one parsed document, and the project load against a bare
// parse.
//
// Every repetition measures each library once per figure, the libraries in a
// rotating order, so that no figure depends on what ran before it; a
// library's figure is its best over the repetitions, the ratios are those of
// one repetition (min / median / max over the repetitions).  Memory comes from
// the process's resident peak, reset before each measurement.
//   bench_xml [repetitions] [megabytes]     (default 3 and 5)
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/xml.h"
#include "core/xml_pool.h"
#include "framework/zuxmlproject.h"

namespace {

// A project: sections of books with entities, each with nested settings
// whose values sit in the attribute "_"; some values carry bytes above 0x7F.
std::string MakeProject(size_t target)
{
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
    xmltag* project = add(doc.GetRoot(), xmltag_def::KindElem, "ZUVO");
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
                        add(add(group, xmltag_def::KindElem, "Item" + std::to_string(i)), xmltag_def::KindAttr, "_")
                            ->text
                            = value();
                }
            }
        }
        if (round == 0)
            roundSize = doc.ToString().size();
        if (static_cast<size_t>(round + 1) * roundSize >= target)
            return doc.ToString();
    }
}

std::string g_text;

// ---------------------------------------------------------------- the operations

void ParseNalo()
{
    xmlistream doc(g_text);
    benchmark::DoNotOptimize(doc.GetRoot());
}

void ParsePugixml()
{
    pugi::xml_document doc;
    auto r = doc.load_buffer(g_text.data(), g_text.size(), pugi::parse_default, pugi::encoding_latin1);
    if (!r) {
        std::fprintf(stderr, "pugixml: %s\n", r.description());
        std::exit(1);
    }
    benchmark::DoNotOptimize(doc.first_child());
}

xmlDocPtr ReadLibxml2(int options)
{
    xmlDocPtr doc = xmlReadMemory(g_text.data(), static_cast<int>(g_text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_HUGE | options);
    if (!doc) {
        std::fprintf(stderr, "libxml2 could not parse the document\n");
        std::exit(1);
    }
    return doc;
}

void ParseLibxml2() { xmlFreeDoc(ReadLibxml2(0)); }

void LoadProject()
{
    ZuXMLProject project;
    project.LoadText(g_text);
    benchmark::DoNotOptimize(project.GetRoot());
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// The parsed trees the write figures serialise, made once.
struct Trees {
    xmlistream nalo{g_text};
    pugi::xml_document pugixml;
    xmlDocPtr libxml2 = ReadLibxml2(XML_PARSE_NOBLANKS);
    Trees()
    {
        pugixml.load_buffer(g_text.data(), g_text.size(), pugi::parse_default, pugi::encoding_latin1);
        if (nalo.ToString().size() != g_text.size()) {
            std::fprintf(stderr, "the written text differs in size from the document\n");
            std::exit(1);
        }
    }
    ~Trees() { xmlFreeDoc(libxml2); }
};

// ---------------------------------------------------------------- measuring

using Clock = std::chrono::steady_clock;

// Seconds of one call: the best of the calls made in about a quarter of a
// second (at least three), as the machine may be busy with other work.
double TimeOf(const std::function<void()>& op)
{
    double best = 1e9;
    auto stop = Clock::now() + std::chrono::milliseconds(250);
    for (int n = 0; n < 3 || Clock::now() < stop; ++n) {
        auto start = Clock::now();
        op();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::char_traits<char>::length(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Megabytes by which the resident peak rises during the call, after the
// general heap and the XML pool have given back what they hold unused.
double PeakOf(const std::function<void()>& op)
{
    XmlPoolRelease();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    long before = StatusKiB("VmRSS:");
    op();
    return static_cast<double>(StatusKiB("VmHWM:") - before) / 1024.0;
}

struct Figure {
    const char* name;
    const char* unit;
    bool higherIsBetter;
    std::vector<const char*> libraries;
    std::vector<std::vector<double>> values;  // [library][repetition]
};

double Best(const Figure& f, size_t lib)
{
    const auto& v = f.values[lib];
    return f.higherIsBetter ? *std::max_element(v.begin(), v.end()) : *std::min_element(v.begin(), v.end());
}

void PrintRatio(const Figure& f, size_t a, size_t b)
{
    std::vector<double> r;
    for (size_t i = 0; i < f.values[a].size(); ++i)
        r.push_back(f.values[b][i] > 0 ? f.values[a][i] / f.values[b][i] : 0.0);
    std::sort(r.begin(), r.end());
    std::printf("  %-8s %s/%s per repetition: min %.2f  median %.2f  max %.2f\n", f.name, f.libraries[a],
                f.libraries[b], r.front(), r[r.size() / 2], r.back());
}

}  // namespace

int main(int argc, char** argv)
{
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    size_t megabytes = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 5;
    g_text = MakeProject(megabytes << 20);
    double mb = static_cast<double>(g_text.size()) / (1024.0 * 1024.0);
    std::printf("document: %zu bytes, %d repetitions\n", g_text.size(), repetitions);

    Figure parse{"parse", "MB/s", true, {"nalo", "pugixml", "libxml2"}, {}};
    Figure write{"write", "MB/s", true, {"nalo", "pugixml", "libxml2"}, {}};
    Figure peak{"peak", "MB", false, {"nalo", "pugixml", "libxml2"}, {}};
    Figure load{"load", "ms", false, {"LoadText", "parse"}, {}};
    Figure loadPeak{"loadpeak", "MB", false, {"LoadText", "parse"}, {}};
    for (Figure* f : {&parse, &write, &peak, &load, &loadPeak})
        f->values.resize(f->libraries.size());

    const std::function<void()> parsers[] = {ParseNalo, ParsePugixml, ParseLibxml2};
    for (int rep = 0; rep < repetitions; ++rep) {
        for (size_t k = 0; k < 3; ++k) {
            size_t lib = (k + static_cast<size_t>(rep)) % 3;
            parse.values[lib].push_back(mb / TimeOf(parsers[lib]));
            peak.values[lib].push_back(PeakOf(parsers[lib]));
        }
        {
            Trees trees;
            const std::function<void()> writers[] = {
                [&] {
                    std::string s = trees.nalo.ToString();
                    benchmark::DoNotOptimize(s.data());
                },
                [&] {
                    StringWriter w;
                    trees.pugixml.save(w, " ", pugi::format_indent, pugi::encoding_latin1);
                    benchmark::DoNotOptimize(w.out.data());
                },
                [&] {
                    xmlChar* mem = nullptr;
                    int size = 0;
                    xmlDocDumpFormatMemoryEnc(trees.libxml2, &mem, &size, "ISO-8859-1", 1);
                    benchmark::DoNotOptimize(mem);
                    xmlFree(mem);
                },
            };
            for (size_t k = 0; k < 3; ++k) {
                size_t lib = (k + static_cast<size_t>(rep)) % 3;
                write.values[lib].push_back(mb / TimeOf(writers[lib]));
            }
        }
        const std::function<void()> loaders[] = {LoadProject, ParseNalo};
        for (size_t k = 0; k < 2; ++k) {
            size_t which = (k + static_cast<size_t>(rep)) % 2;
            load.values[which].push_back(TimeOf(loaders[which]) * 1000.0);
            loadPeak.values[which].push_back(PeakOf(loaders[which]));
        }
    }

    std::printf("\n%-9s", "");
    for (const char* l : parse.libraries)
        std::printf(" %12s", l);
    std::printf("\n");
    for (const Figure* f : {&parse, &write, &peak}) {
        std::printf("%-9s", f->name);
        for (size_t lib = 0; lib < f->libraries.size(); ++lib)
            std::printf(" %7.1f %-4s", Best(*f, lib), f->unit);
        std::printf("\n");
    }
    std::printf("%-9s %7.1f ms   %7.1f ms  (LoadText, parse)\n", "load", Best(load, 0), Best(load, 1));
    std::printf("%-9s %7.1f MB   %7.1f MB  (LoadText, parse)\n\nratios\n", "loadpeak", Best(loadPeak, 0),
                Best(loadPeak, 1));
    for (const Figure* f : {&parse, &write, &peak}) {
        PrintRatio(*f, 0, 2);
        PrintRatio(*f, 0, 1);
    }
    PrintRatio(load, 0, 1);
    PrintRatio(loadPeak, 0, 1);
    xmlCleanupParser();
    return 0;
}
