// Measures one way of reading an XMLTV file per run and prints one line:
//   bench_xmltv MODE FILE
// MODE: read (the bytes only, inflated when gzip), libxml2 (a bare libxml2 SAX2 parse), expat (a bare
// expat parse), engine0 / engine1 / engine2 (a bare parse through the reading engine: handlers bound,
// no consumer work), engine1ra / engine2ra (the same, parsing ahead on a second thread as the import does),
// times (ParseXMLTVTime of every programme start with the PC's zone), profile (the guide's element profile:
// elements per programme and per byte of the file as stored, the yardstick of how dense a guide is).
// Each run is its own process, so its peak memory is the mode's own.

#include "xmltv/USAX.h"
#include "xmltv/UStartTimes.h"
#include "xmltv/UXMLInput.h"

#include <expat.h>
#include <libxml/parser.h>
#include <sys/resource.h>

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QString ProgrammeName = QStringLiteral("programme");

struct TResult
{
    uint64_t Bytes = 0;
    uint64_t Programmes = 0;
    uint64_t Elements = 0;
    uint64_t Faults = 0; // damaged elements left out (the modes that read on after damage)
};

TResult ReadBytes(const QString& file)
{
    TXMLInput input(file, false);
    std::vector<char> buffer(1 << 20);
    TResult result;
    for (int n; (n = input.Read(buffer.data(), int(buffer.size()))) > 0;)
        result.Bytes += uint64_t(n);
    input.CheckError();
    return result;
}

TResult BareLibxml2(const QString& file)
{
    TXMLInput input(file, false);
    TResult result;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = [](void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                            int, const xmlChar**) {
        auto* result = static_cast<TResult*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
        ++result->Elements;
        if (std::strcmp(reinterpret_cast<const char*>(name), "programme") == 0)
            ++result->Programmes;
    };
    sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    sax.characters = [](void*, const xmlChar*, int) {};
    auto read = [](void* context, char* buffer, int len) {
        return static_cast<TXMLInput*>(context)->Read(buffer, len);
    };
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, nullptr, read, nullptr, &input, XML_CHAR_ENCODING_NONE);
    ctxt->_private = &result;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    xmlParseDocument(ctxt);
    const bool wellFormed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    if (!wellFormed)
        throw std::runtime_error("not well-formed");
    return result;
}

TResult BareExpat(const QString& file)
{
    TXMLInput input(file, false);
    TResult result;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &result);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            if (std::strcmp(name, "programme") == 0)
                ++static_cast<TResult*>(data)->Programmes;
        },
        [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
    for (;;) {
        void* buffer = XML_GetBuffer(parser, 1 << 18);
        const int n = input.Read(static_cast<char*>(buffer), 1 << 18);
        if (XML_ParseBuffer(parser, n, n == 0) == XML_STATUS_ERROR) {
            const std::string error = XML_ErrorString(XML_GetErrorCode(parser));
            XML_ParserFree(parser);
            throw std::runtime_error(error);
        }
        if (n == 0)
            break;
    }
    XML_ParserFree(parser);
    return result;
}

// skipFaults: a fault handler is bound, so that damaged programmes are left out and the reading goes on; the
// programmes counted are then those read whole.
TResult Engine(TXMLTVEngine engine, const QString& file, bool readAhead = false, bool skipFaults = false)
{
    TResult result;
    auto doc = CreateSaxXMLDocument(engine, true);
    doc->SetReadAhead(readAhead);
    BindSharedErrorHandler(*doc);
    if (skipFaults) {
        doc->SetOnParseFault([&](auto*, const TGuideFault& fault) {
            ++result.Faults;
            if (fault.Open && fault.Element == ProgrammeName)
                --result.Programmes;
        });
    }
    uint64_t textChars = 0;
    doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes&) {
        if (name == ProgrammeName)
            ++result.Programmes;
    });
    doc->SetOnParseEndElement([](auto*, const QString&) {});
    doc->SetOnParseText([&](auto*, const QString& text) { textChars += uint64_t(text.size()); });
    doc->SetFileName(file);
    doc->parseXML();
    return result;
}

TResult Times(const QString& file)
{
    TResult result;
    auto doc = CreateSaxXMLDocument(TXMLTVEngine::xeOXml, true);
    QString start;
    doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes& attributes) {
        if (name != ProgrammeName)
            return;
        ++result.Programmes;
        start = attributes.Value(u"start");
        TDateTime dt = 0;
        ParseXMLTVTime(start, dt, true);
    });
    doc->SetFileName(file);
    doc->parseXML();
    return result;
}

// Real guides hold 11 to 23 elements per programme and 0.015 to 0.021 elements per byte; the bytes are those of
// the XML text (inflated when the file is gzip).
int PrintProfile(const QString& file, uint64_t fileBytes)
{
    TResult result;
    try {
        result = BareLibxml2(file);
        result.Bytes = ReadBytes(file).Bytes;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "profile: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %llu bytes of XML (%llu stored), %llu programmes, %llu elements: %.1f elements per programme, "
                "%.4f per byte\n",
                QFileInfo(file).fileName().toLocal8Bit().constData(), (unsigned long long)result.Bytes,
                (unsigned long long)fileBytes, (unsigned long long)result.Programmes,
                (unsigned long long)result.Elements,
                result.Programmes != 0 ? double(result.Elements) / double(result.Programmes) : 0.0,
                result.Bytes != 0 ? double(result.Elements) / double(result.Bytes) : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* usageText =
        "usage: bench_xmltv read|libxml2|expat|engine0|engine1|engine2|engine1ra|engine2ra|engine1raskip|engine2raskip|"
        "times FILE\n"
        "       bench_xmltv profile FILE\n"
        "Reads FILE the given way and prints the time, the speed and the peak memory; profile prints the\n"
        "elements per programme and per byte of the file as stored.\n";
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(usageText, stderr);
        return 2;
    }
    const std::string mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    const uint64_t fileBytes = uint64_t(QFileInfo(file).size());
    if (mode == "profile")
        return PrintProfile(file, fileBytes);
    const auto begin = std::chrono::steady_clock::now();
    TResult result;
    try {
        if (mode == "read")
            result = ReadBytes(file);
        else if (mode == "libxml2")
            result = BareLibxml2(file);
        else if (mode == "expat")
            result = BareExpat(file);
        else if (mode == "engine0")
            result = Engine(TXMLTVEngine::xeIE, file);
        else if (mode == "engine1")
            result = Engine(TXMLTVEngine::xeEasyXML, file);
        else if (mode == "engine2")
            result = Engine(TXMLTVEngine::xeOXml, file);
        else if (mode == "engine1ra")
            result = Engine(TXMLTVEngine::xeEasyXML, file, true);
        else if (mode == "engine2ra")
            result = Engine(TXMLTVEngine::xeOXml, file, true);
        else if (mode == "engine1raskip")
            result = Engine(TXMLTVEngine::xeEasyXML, file, true, true);
        else if (mode == "engine2raskip")
            result = Engine(TXMLTVEngine::xeOXml, file, true, true);
        else if (mode == "times")
            result = Times(file);
        else
            throw std::runtime_error("unknown mode " + mode);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", mode.c_str(), e.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double mb = double(fileBytes) / 1048576.0;
    // Wall time is what a user waits; CPU time (all threads) is steadier on a shared machine.
    std::printf("%-8s %7.1f MB file  wall %6.3f s %7.1f MB/s %8.0f programmes/s  cpu %6.3f s  %8llu programmes  "
                "peak %6.1f MB\n",
                mode.c_str(), mb, seconds, mb / seconds, double(result.Programmes) / seconds, cpu,
                (unsigned long long)result.Programmes, double(usage.ru_maxrss) / 1024.0);
    if (mode.ends_with("skip"))
        std::printf("%-8s %llu damaged elements left out\n", mode.c_str(), (unsigned long long)result.Faults);
    return 0;
}
