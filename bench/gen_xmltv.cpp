// Writes a large, realistic XMLTV guide, the same bytes on every run for the same options.
//   gen_xmltv [--size-mb N] [--channels N] [--gzip] [--light] OUTPUT
// Channels come first, then programmes channel after channel, each with titles, descriptions with
// entities and non-ASCII text, categories, credits, episode numbers, ratings and icons.
// The default profile is as dense in elements as the richest real guides (about 15 elements per programme,
// 0.019 per byte: short descriptions, credits, categories in two languages, both episode systems, video,
// audio, subtitles, ratings and the premiere, previously-shown and new flags); --light writes the older,
// lighter profile (long descriptions, few elements: 0.0137 per byte).

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixed starting State makes every run draw the same sequence, which keeps the output
// byte-identical for the same options.
struct TRandom
{
    uint64_t State = 0x2545F4914F6CDD1DULL;
    uint32_t Next()
    {
        // One linear congruential step; the multiplication and addition wrap modulo 2^64 because
        // State is unsigned.
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits of the 64-bit state, so the result lies in 0 to 2^31 - 1.
        return uint32_t(State >> 33);
    }
    // A value from 0 to n - 1; n must be above zero. Each call consumes one draw, so adding or
    // removing a call anywhere shifts every later value in the file.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// Entity references stay escaped so the reader must resolve them; literals are split where the
// letter after a hex escape is itself a hex digit, which the escape would otherwise swallow.
const char* const Words[] = {"news",
                             "weather",
                             "Tom &amp; Jerry",
                             "M\xc3\xbcnchen",
                             "caf\xc3\xa9",
                             "Stra\xc3\x9f"
                             "e",
                             "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0",
                             "detective",
                             "&lt;live&gt;",
                             "family",
                             "ocean",
                             "journey",
                             "secrets",
                             "kitchen",
                             "football",
                             "\xc3\x89t\xc3\xa9",
                             "mountain",
                             "quiz",
                             "history",
                             "science",
                             "&quot;final&quot;",
                             "episode",
                             "garden",
                             "crime",
                             "\xe2\x82\xac"
                             "uro",
                             "drama",
                             "comedy",
                             "island",
                             "river",
                             "city",
                             "night",
                             "morning"};
// Taken from the array, so words can be added or removed without touching Below(WordCount).
constexpr int WordCount = sizeof(Words) / sizeof(Words[0]);
// The most words a dense description adds to its first eight.
constexpr uint32_t DescWords = 20;

// Indexed with Below(12), and DenseProgramme uses one index into both genre arrays, so both must
// keep twelve entries in the same order.
const char* const Categories[] = {"Movie", "News",   "Sports", "Documentary", "Series", "Children",
                                  "Music", "Comedy", "Drama",  "Talk",        "Crime",  "Nature"};
// The same genres as a second guide language writes them.
const char* const CategoriesDe[] = {"Spielfilm",
                                    "Nachrichten",
                                    "Sport",
                                    "Dokumentation",
                                    "Serie",
                                    "Kinder",
                                    "Musik",
                                    "Kom\xc3\xb6"
                                    "die",
                                    "Drama",
                                    "Talkshow",
                                    "Krimi",
                                    "Natur"};
// Every caller picks with Below(8), so only the first eight names are ever used.
const char* const Names[] = {"Anna Schmidt",
                             "Jean Dupont",
                             "John Smith",
                             "Ma\xc3\xaf"
                             "a L\xc3\xb3pez",
                             "Olga Ivanova",
                             "Peter Jones",
                             "Sophie M\xc3\xbcller",
                             "Luca Rossi"};

// Collects the XML text in one string that callers append to directly and writes it out in blocks,
// plain or gzip-compressed.
class TWriter
{
public:
    TWriter(const char* path, bool gzip) : FGzip(gzip)
    {
        // Mode wb6 opens zlib's writer at compression level 6; only one of the two handles is ever
        // set.
        if (gzip)
            FGz = gzopen(path, "wb6");
        else
            FFile = std::fopen(path, "wb");
        // A file that cannot be opened ends the process with exit code 1 before any text is
        // generated.
        if (FGz == nullptr && FFile == nullptr) {
            std::fprintf(stderr, "cannot write %s\n", path);
            std::exit(1);
        }
    }
    ~TWriter()
    {
        Flush();
        if (FGz != nullptr)
            gzclose(FGz);
        if (FFile != nullptr)
            std::fclose(FFile);
    }
    // Returns the buffer itself; Flush clears it in place, so the reference main holds stays valid
    // across flushes.
    std::string& Buffer() { return FBuffer; }
    void Flush()
    {
        // FWritten counts uncompressed bytes, so sizes and the target refer to the XML text even
        // with gzip.
        FWritten += FBuffer.size();
        if (FGzip)
            gzwrite(FGz, FBuffer.data(), unsigned(FBuffer.size()));
        else
            std::fwrite(FBuffer.data(), 1, FBuffer.size(), FFile);
        FBuffer.clear();
    }
    // Includes bytes still buffered, so the size check in main sees text not yet flushed.
    uint64_t Written() const { return FWritten + FBuffer.size(); }

private:
    bool FGzip;
    gzFile FGz = nullptr;
    std::FILE* FFile = nullptr;
    std::string FBuffer;
    uint64_t FWritten = 0;
};

// Appends count random words separated by single spaces, none before the first or after the last;
// count 0 appends nothing.
void Words_(std::string& out, TRandom& r, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        out += Words[r.Below(WordCount)];
    }
}

void Time(std::string& out, int64_t minutes)
{
    // Minutes from 2024-01-01 00:00; every day has 1440 minutes and months 30 days (valid dates only).
    const int64_t day = minutes / 1440;
    // Months are 28-day blocks cycling through 1 to 12 and the day of month runs 1 to 28, so every
    // date is valid; the year stays 2024 and dates repeat after 336 days.
    const int month = int(day / 28) % 12 + 1;
    const int dom = int(day % 28) + 1;
    char buffer[32];
    // Seconds are always 00. Example: minutes 40000 gives day 27, month 1, day of month 28 and
    // 1120 minutes into the day, so 20240128184000 +0100.
    std::snprintf(buffer, sizeof buffer, "2024%02d%02d%02d%02d00 +0100", month, dom, int(minutes % 1440 / 60),
                  int(minutes % 60));
    out += buffer;
}

// The programme's start tag and the opening of its title, whose text follows.
void OpenProgramme(std::string& b, int c, int64_t start, int64_t length)
{
    char id[64];
    // The same id format as the channel list in main, so every programme names a channel that
    // exists.
    std::snprintf(id, sizeof id, "ch%03d.bench.tv", c);
    b += "  <programme start=\"";
    Time(b, start);
    b += "\" stop=\"";
    Time(b, start + length);
    b += "\" channel=\"";
    b += id;
    // The title is left open: the caller must append the title text and close it with </title>.
    b += "\">\n    <title lang=\"en\">";
}

void Actor(std::string& b, TRandom& r)
{
    b += "      <actor role=\"";
    Words_(b, r, 1);
    b += "\">";
    b += Names[r.Below(8)];
    b += "</actor>\n";
}

// Both episode-number systems of one episode.
void EpisodeNumbers(std::string& b, TRandom& r)
{
    // Season 0 to 11 and episode 0 to 23; xmltv_ns counts from zero and onscreen from one, so
    // season 4, episode 2 gives 4.2.0/1 and S5E3.
    const int season = int(r.Below(12)), episode = int(r.Below(24));
    b += "    <episode-num system=\"xmltv_ns\">" + std::to_string(season) + "." + std::to_string(episode) +
         ".0/1</episode-num>\n    <episode-num system=\"onscreen\">S" + std::to_string(season + 1) + "E" +
         std::to_string(episode + 1) + "</episode-num>\n";
}

// The lighter profile of the first benchmarks: long descriptions, few elements.
void LightProgramme(std::string& b, TRandom& r, int c, int64_t start, int64_t length, uint64_t number)
{
    // Every light programme carries credits, a date, categories, an icon, a rating and a star
    // rating; only the sub-title and the episode numbers are left to chance.
    OpenProgramme(b, c, start, length);
    Words_(b, r, 2 + int(r.Below(3)));
    b += "</title>\n";
    if (r.Below(2) == 0) {
        b += "    <sub-title lang=\"en\">";
        Words_(b, r, 3);
        b += "</sub-title>\n";
    }
    b += "    <desc lang=\"en\">";
    Words_(b, r, 30 + int(r.Below(50)));
    b += ".</desc>\n    <credits>\n";
    for (int a = 0, n = 1 + int(r.Below(4)); a < n; ++a) {
        Actor(b, r);
    }
    b += "      <director>";
    b += Names[r.Below(8)];
    b += "</director>\n    </credits>\n    <date>";
    b += std::to_string(1960 + r.Below(64));
    b += "</date>\n";
    for (int k = 0, n = 1 + int(r.Below(2)); k < n; ++k) {
        b += "    <category lang=\"en\">";
        b += Categories[r.Below(12)];
        b += "</category>\n";
    }
    b += "    <icon src=\"http://images.example/p";
    // The running programme number makes every icon address different.
    b += std::to_string(number);
    b += ".jpg\" width=\"320\" height=\"180\" />\n";
    if (r.Below(3) != 0)
        EpisodeNumbers(b, r);
    b += "    <rating system=\"FSK\">\n      <value>";
    b += std::to_string(6 * r.Below(4));
    b += "</value>\n    </rating>\n    <star-rating>\n      <value>";
    b += std::to_string(1 + r.Below(5));
    b += "/5</value>\n    </star-rating>\n  </programme>\n";
}

// One programme as dense in elements as the richest real guides.
void DenseProgramme(std::string& b, TRandom& r, int c, int64_t start, int64_t length)
{
    OpenProgramme(b, c, start, length);
    Words_(b, r, 1 + int(r.Below(3)));
    b += "</title>\n";
    if (r.Below(2) == 0) {
        b += "    <sub-title lang=\"en\">";
        Words_(b, r, 2 + int(r.Below(3)));
        b += "</sub-title>\n";
    }
    b += "    <desc lang=\"en\">";
    // 8 to 27 words: eight plus up to DescWords - 1 more.
    Words_(b, r, 8 + int(r.Below(DescWords)));
    b += ".</desc>\n";
    // Credits in 7 of 10 programmes, always with a director and zero to three actors.
    if (r.Below(10) < 7) {
        b += "    <credits>\n      <director>";
        b += Names[r.Below(8)];
        b += "</director>\n";
        for (int a = 0, n = int(r.Below(4)); a < n; ++a) {
            Actor(b, r);
        }
        b += "    </credits>\n";
    }
    if (r.Below(2) == 0) {
        b += "    <date>";
        b += std::to_string(1960 + r.Below(64));
        b += "</date>\n";
    }
    // One draw names the genre in both languages, so the two category elements always agree.
    const uint32_t genre = r.Below(12);
    b += "    <category lang=\"en\">";
    b += Categories[genre];
    b += "</category>\n    <category lang=\"de\">";
    b += CategoriesDe[genre];
    b += "</category>\n";
    if (r.Below(3) != 0)
        EpisodeNumbers(b, r);
    // The inner draw happens only when the outer one passes; one video in three is 4:3, the rest
    // 16:9 HDTV.
    if (r.Below(2) == 0)
        b += r.Below(3) == 0
                 ? "    <video>\n      <aspect>4:3</aspect>\n    </video>\n"
                 : "    <video>\n      <aspect>16:9</aspect>\n      <quality>HDTV</quality>\n    </video>\n";
    if (r.Below(2) == 0)
        b += r.Below(4) == 0 ? "    <audio>\n      <stereo>dolby digital</stereo>\n    </audio>\n"
                             : "    <audio>\n      <stereo>stereo</stereo>\n    </audio>\n";
    if (r.Below(3) == 0)
        b += "    <subtitles type=\"teletext\" />\n";
    // Each flag appears in about a quarter of programmes; a draw of 3 leaves all three out.
    switch (r.Below(4)) {
    case 0:
        b += "    <previously-shown />\n";
        break;
    case 1:
        b += "    <premiere />\n";
        break;
    case 2:
        b += "    <new />\n";
        break;
    default:
        break;
    }
    if (r.Below(2) == 0) {
        b += "    <rating system=\"FSK\">\n      <value>";
        b += std::to_string(6 * r.Below(4));
        b += "</value>\n    </rating>\n";
    }
    if (r.Below(3) == 0) {
        b += "    <star-rating>\n      <value>";
        b += std::to_string(1 + r.Below(5));
        b += "/5</value>\n    </star-rating>\n";
    }
    b += "  </programme>\n";
}

} // namespace

int main(int argc, char** argv)
{
    double sizeMB = 150;
    int channels = 300;
    bool gzip = false;
    bool light = false;
    const char* output = nullptr;
    const char* usageText = "usage: gen_xmltv [--size-mb N] [--channels N] [--gzip] [--light] OUTPUT\n"
                            "Writes a deterministic XMLTV guide of about N MB (default 150) for the benchmarks,\n"
                            "as dense in elements as real guides; --light: fewer elements, long descriptions.\n";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usageText, stdout);
            return 0;
        }
        // A non-number becomes 0 through atof or atoi; a flag without its value falls to the
        // misspelt-option branch, and the usage is shown.
        if (!std::strcmp(argv[i], "--size-mb") && i + 1 < argc)
            sizeMB = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--channels") && i + 1 < argc)
            channels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--gzip"))
            gzip = true;
        else if (!std::strcmp(argv[i], "--light"))
            light = true;
        else if (argv[i][0] == '-') { // an option misspelt is no file name
            output = nullptr;
            break;
        } else
            output = argv[i];
    }
    // Zero or negative channels are refused because the loop takes the programme number modulo
    // channels and keeps one clock per channel.
    if (output == nullptr || channels <= 0) {
        std::fputs(usageText, stderr);
        return 2;
    }
    // The target counts uncompressed XML: --size-mb 150 aims at 157286400 bytes of text, and with
    // --gzip the stored file is smaller.
    const uint64_t target = uint64_t(sizeMB * 1024 * 1024);
    TWriter w(output, gzip);
    TRandom r;
    std::string& b = w.Buffer();
    b += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"Tavo gen_xmltv\">\n";
    for (int c = 0; c < channels; ++c) {
        char id[64];
        std::snprintf(id, sizeof id, "ch%03d.bench.tv", c);
        b += "  <channel id=\"";
        b += id;
        b += "\">\n    <display-name lang=\"en\">Channel ";
        b += std::to_string(c);
        b += "</display-name>\n    <icon src=\"http://logos.example/";
        b += id;
        b += ".png\" />\n  </channel>\n";
    }
    uint64_t programmes = 0;
    // One clock per channel in minutes, every channel starting at 360, 06:00 of the first day.
    std::vector<int64_t> clock(size_t(channels), 6 * 60);
    // The check runs before each programme, so the output passes the target by at most one
    // programme plus the closing tag.
    while (w.Written() < target) {
        // Programmes go round the channels one at a time: with 300 channels, programme 301 belongs
        // to channel 1.
        const int c = int(programmes % uint64_t(channels));
        const int64_t start = clock[size_t(c)];
        // 5 to 120 minutes in steps of 5; each channel's next programme starts where its last
        // ended, leaving no gaps or overlaps.
        const int64_t length = 5 + 5 * int64_t(r.Below(24));
        clock[size_t(c)] = start + length;
        if (light)
            LightProgramme(b, r, c, start, length, programmes);
        else
            DenseProgramme(b, r, c, start, length);
        ++programmes;
        // Flushing once the buffer passes 1 MiB bounds memory however large the target is.
        if (b.size() > (1 << 20))
            w.Flush();
    }
    b += "</tv>\n";
    // After this flush the destructor finds the buffer empty, and Written() reports exactly the
    // uncompressed bytes written.
    w.Flush();
    std::printf("%llu programmes, %d channels, %.1f MB of XML%s\n", (unsigned long long)programmes, channels,
                double(w.Written()) / 1048576.0, gzip ? " (gzip)" : "");
    return 0;
}
