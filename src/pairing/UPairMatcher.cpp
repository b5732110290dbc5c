#include "pairing/UPairMatcher.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// ---- Words of a name ----

// Letters that NFKD leaves whole, written as a reader without them would write them.
const char* PlainLetters(QChar c)
{
    switch (c.unicode()) {
    case 0x00DF: // ß
        return "ss";
    case 0x00E6: // æ
        return "ae";
    case 0x00F0: // ð
    case 0x0111: // đ
        return "d";
    case 0x00F8: // ø
        return "o";
    case 0x00FE: // þ
        return "th";
    case 0x0127: // ħ
        return "h";
    case 0x0131: // ı
        return "i";
    case 0x0142: // ł
        return "l";
    case 0x0153: // œ
        return "oe";
    default:
        return nullptr;
    }
}

// Lower case without accents: "Télé" and "TELE", "Łódź" and "Lodz" read the same.
QString FoldLetters(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        const QChar lower = c.toLower();
        if (const char* plain = PlainLetters(lower))
            result += QLatin1String(plain);
        else
            result += lower;
    }
    return result;
}

// Ids and some receivers run words together ("BBCNews", "NovastarsHD"); tags are only seen as words of their own.
QString SplitRunTogetherWords(const QString& text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i > 0 && c.isUpper()) {
            const QChar before = text.at(i - 1);
            const bool nextLower = i + 1 < text.size() && text.at(i + 1).isLower();
            if (before.isLower() || (nextLower && (before.isUpper() || before.isDigit())))
                result += QLatin1Char(' ');
        }
        result += c;
    }
    return result;
}

struct TToken
{
    QString Text;
    bool Bracketed = false;
};

// Runs of letters and digits; "+" stands alone, as in "Canal+" or "ITV +1"; "(AT)" and "[PL]" are marked.
std::vector<TToken> Tokenise(const QString& folded)
{
    std::vector<TToken> tokens;
    int depth = 0;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty())
            tokens.push_back({word, depth > 0});
        word.clear();
    };
    for (const QChar c : folded) {
        if (c.isLetterOrNumber()) {
            word += c;
            continue;
        }
        flush();
        if (c == QLatin1Char('+'))
            tokens.push_back({QStringLiteral("+"), depth > 0});
        else if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0)
            --depth;
    }
    flush();
    return tokens;
}

bool IsQualityTag(const QString& word)
{
    static const QSet<QString> tags{"hd",  "fhd",  "uhd",   "sd",    "hq",   "4k",   "8k",
                                    "hdr", "hevc", "1080p", "1080i", "720p", "h264", "h265"};
    return tags.contains(word);
}

bool IsJoiningWord(const QString& word)
{
    static const QSet<QString> words{"and", "und", "et"};
    return words.contains(word);
}

// Words that broadcasters add or leave out at will: "RTV Noord" is "TV Noord", "Omroep Brabant Televisie" is
// "Omroep Brabant". A match that needs to set them aside scores less than one that does not.
bool IsGenericWord(const QString& word)
{
    static const QSet<QString> words{"tv",        "television", "televisie", "televisao", "televizija", "telewizja",
                                     "fernsehen", "omroep",     "omrop",     "rtv",       "the"};
    return words.contains(word);
}

// The country a tag names ("de", "polska", "Österreich" folded), as the two letters of the xmltv ids; empty when
// the word names none.
QString CountryOf(const QString& word)
{
    static const QSet<QString> codes{"at", "be", "bg", "ch", "cz", "de", "dk", "ee", "es", "fi", "fr",
                                     "gr", "hr", "hu", "ie", "it", "lt", "lu", "lv", "nl", "no", "pl",
                                     "pt", "ro", "rs", "ru", "se", "si", "sk", "tr", "ua", "uk", "us"};
    static const QHash<QString, QString> names{
        {"gb", "uk"},          {"deutschland", "de"}, {"germany", "de"},    {"schweiz", "ch"},     {"suisse", "ch"},
        {"svizzera", "ch"},    {"switzerland", "ch"}, {"osterreich", "at"}, {"oesterreich", "at"}, {"austria", "at"},
        {"france", "fr"},      {"belgique", "be"},    {"belgie", "be"},     {"belgium", "be"},     {"nederland", "nl"},
        {"netherlands", "nl"}, {"holland", "nl"},     {"polska", "pl"},     {"poland", "pl"},      {"espana", "es"},
        {"spain", "es"},       {"italia", "it"},      {"italy", "it"},      {"portugal", "pt"},    {"cesko", "cz"},
        {"czech", "cz"},       {"slovensko", "sk"},   {"slovakia", "sk"},   {"hungary", "hu"},     {"romania", "ro"},
        {"danmark", "dk"},     {"denmark", "dk"},     {"sverige", "se"},    {"sweden", "se"},      {"norge", "no"},
        {"norway", "no"},      {"suomi", "fi"},       {"finland", "fi"},    {"turkiye", "tr"},     {"turkey", "tr"}};
    if (codes.contains(word))
        return word;
    return names.value(word);
}

// Numbers written as words, after the first word only: "ORF III", "SRF zwei", "Rai Uno" and "BBC One" are
// numbered channels, while "One" or "Tre" alone are names.
QString NumberOf(const QString& word)
{
    static const QHash<QString, QString> numbers{
        {"one", "1"},  {"two", "2"},  {"three", "3"}, {"four", "4"},  {"five", "5"}, {"eins", "1"}, {"zwei", "2"},
        {"drei", "3"}, {"vier", "4"}, {"funf", "5"},  {"fuenf", "5"}, {"un", "1"},   {"deux", "2"}, {"trois", "3"},
        {"uno", "1"},  {"due", "2"},  {"tre", "3"},   {"ii", "2"},    {"iii", "3"},  {"iv", "4"}};
    return numbers.value(word);
}

bool IsNumber(const QString& word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

// "eurosport1hd" is "eurosport" "1" "hd", so that the number and the tag are seen; "4k" and "1080p" stay whole.
QStringList SplitAtDigits(const QString& word)
{
    if (IsQualityTag(word))
        return {word};
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (word.at(i).isDigit() != word.at(i - 1).isDigit()) {
            parts.append(word.mid(start, i - start));
            start = i;
        }
    }
    parts.append(word.mid(start));
    return parts;
}

// German names are written with "ae", "oe", "ue" as often as with umlauts; both read as the plain vowel.
QString FoldUmlautSpelling(QString word)
{
    word.replace(QLatin1String("ae"), QLatin1String("a"));
    word.replace(QLatin1String("oe"), QLatin1String("o"));
    word.replace(QLatin1String("ue"), QLatin1String("u"));
    return word;
}

struct TWords
{
    QStringList Kept;
    QStringList All; // every word, for a name that is nothing but tags
    QString Country;
};

void NoteCountry(TWords& words, const QString& country)
{
    if (words.Country.isEmpty())
        words.Country = country;
}

// One word of the text: bracketed country tags, quality tags and "and" words are set aside.
void TakeWord(TWords& words, const QString& word, bool bracketed, bool& afterQuality)
{
    words.All.append(word);
    afterQuality = false;
    if (bracketed && !CountryOf(word).isEmpty()) {
        NoteCountry(words, CountryOf(word));
        return;
    }
    if (IsQualityTag(word)) {
        afterQuality = true;
        return;
    }
    if (IsJoiningWord(word))
        return;
    const QString number = words.Kept.isEmpty() ? QString() : NumberOf(word);
    words.Kept.append(number.isEmpty() ? word : number);
}

TWords ReadWords(const QString& text)
{
    TWords words;
    bool afterQuality = false;
    for (const TToken& token : Tokenise(FoldLetters(SplitRunTogetherWords(text)))) {
        if (token.Text == QLatin1String("+")) {
            // "HD+" is a quality tag; every other "+" is read as "plus" ("Canal+" is "Canal Plus").
            if (!afterQuality)
                words.Kept.append(QStringLiteral("plus"));
            afterQuality = false;
            continue;
        }
        for (const QString& part : SplitAtDigits(token.Text))
            TakeWord(words, part, token.Bracketed, afterQuality);
    }
    // A country closes a name ("Comedy Central NL", "Paramount Network Polska"); it never is the whole name.
    while (words.Kept.size() > 1 && !CountryOf(words.Kept.last()).isEmpty())
        NoteCountry(words, CountryOf(words.Kept.takeLast()));
    if (words.Kept.isEmpty())
        words.Kept = words.All;
    for (QString& word : words.Kept)
        word = FoldUmlautSpelling(word);
    return words;
}

// ---- Names of both sides ----

struct TNameForm
{
    QString Text;
    QString Key;       // every kept word: equal keys are the same name
    QString Core;      // the key without generic words
    QStringList Words; // neither numbers nor generic words: what similar names must share
    QString Numbers;   // "3", "24": names that differ in a number are different channels
    QString Country;   // named by a tag of the name itself
    bool FromID = false;
};

TNameForm ReadName(const QString& text, bool fromID = false)
{
    const TWords words = ReadWords(text);
    TNameForm form;
    form.Text = text;
    form.FromID = fromID;
    form.Country = words.Country;
    QStringList numbers;
    for (const QString& word : words.Kept) {
        // Ids run their words together and keep the "TV" of a brand: "OneTV" is not "One".
        const bool generic = !fromID && IsGenericWord(word);
        form.Key += word;
        if (IsNumber(word))
            numbers.append(word);
        else if (!generic)
            form.Words.append(word);
        if (!generic)
            form.Core += word;
    }
    if (form.Core.isEmpty())
        form.Core = form.Key;
    form.Numbers = numbers.join(QLatin1Char('.'));
    return form;
}

struct TIDParts
{
    QString Name;
    QString Country;
};

// "Das Erste.de" is "Das Erste" of de; the variant after "@" stays part of the name, so that "France3.fr@Alpes"
// is not France 3 and "SkyCinemaUno.it@Plus24" not Sky Cinema Uno, while "@HD" or "@SD" drop out as tags.
TIDParts ReadID(const QString& id)
{
    const qsizetype at = id.indexOf(QLatin1Char('@'));
    QString base = at < 0 ? id : id.left(at);
    TIDParts parts;
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 ? base.mid(dot + 1).toLower() : QString();
    static const QSet<QString> domains{"com", "net", "org", "tv", "eu", "int", "info"};
    if (suffix.size() == 2 && !domains.contains(suffix) && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return c >= QLatin1Char('a') && c <= QLatin1Char('z');
        }))
        parts.Country = suffix == QLatin1String("gb") ? QStringLiteral("uk") : suffix;
    if (!parts.Country.isEmpty() || domains.contains(suffix))
        base.truncate(dot);
    if (at < 0) {
        parts.Name = base;
        return parts;
    }
    // "CartoonNetworkCEE.uk@Poland" is the Polish edition of a British channel.
    const QString variant = id.mid(at + 1);
    const QString variantCountry = CountryOf(FoldLetters(variant));
    if (!variantCountry.isEmpty())
        parts.Country = variantCountry;
    parts.Name = base + QLatin1Char(' ') + variant;
    return parts;
}

struct TGuideForms
{
    QString Country;
    std::vector<TNameForm> Names; // the display-names, then the id
};

TGuideForms ReadGuideChannel(const TGuideChannelNames& channel)
{
    const TIDParts id = ReadID(channel.ID);
    TGuideForms forms;
    forms.Country = id.Country;
    for (const QString& name : channel.DisplayNames)
        forms.Names.push_back(ReadName(name));
    if (!id.Name.trimmed().isEmpty())
        forms.Names.push_back(ReadName(id.Name, true));
    return forms;
}

// ---- Similar spelling ----

// Edits between two short words, or limit + 1 once it is clear that there are more than limit.
int EditDistance(const QString& a, const QString& b, int limit)
{
    if (std::abs(a.size() - b.size()) > limit)
        return limit + 1;
    std::vector<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The same word shortened ("Geo" for "Geographic", "Europe" for "European") or spelt with one slip, two from
// eight letters on. Accents and umlauts are folded before.
bool WordsAlike(const QString& a, const QString& b)
{
    const QString& shorter = a.size() <= b.size() ? a : b;
    const QString& longer = a.size() <= b.size() ? b : a;
    if (shorter.size() >= 3 && longer.startsWith(shorter))
        return true;
    if (shorter.size() < 4)
        return false;
    const int limit = shorter.size() >= 8 ? 2 : 1;
    return EditDistance(a, b, limit) <= limit;
}

// Every word of either name has its like in the other: a word of its own ("NI", "Köln", "Maxx", "Gold") makes
// another channel. The candidates share one word at least already (TGuideIndex::SharingAWord).
bool WordsAlign(const QStringList& a, const QStringList& b)
{
    const auto covered = [](const QStringList& from, const QStringList& to) {
        return std::all_of(from.begin(), from.end(), [&to](const QString& word) {
            return to.contains(word) ||
                   std::any_of(to.begin(), to.end(), [&word](const QString& other) { return WordsAlike(word, other); });
        });
    };
    return covered(a, b) && covered(b, a);
}

std::vector<uint32_t> Bigrams(const QString& text)
{
    std::vector<uint32_t> bigrams;
    for (qsizetype i = 1; i < text.size(); ++i)
        bigrams.push_back((uint32_t(text.at(i - 1).unicode()) << 16) | text.at(i).unicode());
    std::sort(bigrams.begin(), bigrams.end());
    return bigrams;
}

// Dice's coefficient of the letter pairs: 1 for the same text, 0 for texts without a pair in common.
double Similarity(const QString& a, const QString& b)
{
    const std::vector<uint32_t> x = Bigrams(a);
    const std::vector<uint32_t> y = Bigrams(b);
    if (x.empty() || y.empty())
        return a == b ? 1.0 : 0.0;
    std::vector<uint32_t> common;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(common));
    return 2.0 * double(common.size()) / double(x.size() + y.size());
}

// ---- Scores ----

enum class TCountryFit { cfSame, cfImplied, cfOther };

// Whether the countries that tags name agree. A service without a tag is of the household's country (home),
// so "Sky Sport Austria" is not proposed for "Sky Sport" in a Polish list, nor "MTV" of de for "MTV Polska HD".
TCountryFit FitCountry(const TNameForm& guideName, const QString& guideCountry, const TNameForm& service,
                       const QString& home)
{
    const QString guide = guideName.Country.isEmpty() ? guideCountry : guideName.Country;
    if (!service.Country.isEmpty()) {
        if (guide.isEmpty())
            return TCountryFit::cfImplied;
        return service.Country == guide ? TCountryFit::cfSame : TCountryFit::cfOther;
    }
    if (guideName.Country.isEmpty())
        return TCountryFit::cfSame;
    if (home.isEmpty())
        return TCountryFit::cfImplied;
    return guideName.Country == home ? TCountryFit::cfImplied : TCountryFit::cfOther;
}

struct TCandidate
{
    int Guide = -1;
    int Score = 0;
    bool ByID = false;
    QString Why;
};

QString Quoted(const TNameForm& name)
{
    if (name.FromID)
        return QStringLiteral("the id \"%1\"").arg(name.Text);
    return QStringLiteral("\"%1\"").arg(name.Text);
}

TCandidate SameKeyCandidate(int guide, const TNameForm& name, TCountryFit fit)
{
    switch (fit) {
    case TCountryFit::cfSame:
        return {guide, SameNameScore, name.FromID, QStringLiteral("same name as %1").arg(Quoted(name))};
    case TCountryFit::cfImplied:
        return {guide, SameNameOtherTagScore, name.FromID,
                QStringLiteral("same name as %1, country tag aside").arg(Quoted(name))};
    case TCountryFit::cfOther:
        break;
    }
    return {guide, OtherCountryScore, name.FromID,
            QStringLiteral("same name as %1, but another country's edition").arg(Quoted(name))};
}

// Only display-names (see ReadName), and a name must keep a word besides its numbers ("TV 2" is not ".2.").
TCandidate SameCoreCandidate(int guide, const TNameForm& name, TCountryFit fit)
{
    if (fit == TCountryFit::cfOther || name.FromID || name.Words.isEmpty())
        return {};
    const int score = SameNameGenericScore - (fit == TCountryFit::cfImplied ? 5 : 0);
    return {guide, score, name.FromID, QStringLiteral("same name as %1 but for a generic word").arg(Quoted(name))};
}

TCandidate SimilarCandidate(int guide, const TNameForm& name, const TNameForm& service, TCountryFit fit)
{
    if (fit == TCountryFit::cfOther || name.Numbers != service.Numbers || !WordsAlign(name.Words, service.Words))
        return {};
    const double similarity = Similarity(name.Core, service.Core);
    const int score =
        60 + int(std::lround((SimilarNameTopScore - 60) * similarity)) - (fit == TCountryFit::cfImplied ? 5 : 0);
    return {guide, score, name.FromID,
            QStringLiteral("name like %1 (%2% alike)").arg(Quoted(name)).arg(std::lround(100 * similarity))};
}

// ---- The guide channels, indexed ----

struct TNameRef
{
    int Guide;
    int Name;
};

class TGuideIndex
{
public:
    explicit TGuideIndex(const QList<TGuideChannelNames>& guide)
    {
        FForms.reserve(guide.size());
        for (const TGuideChannelNames& channel : guide)
            FForms.push_back(ReadGuideChannel(channel));
        for (int g = 0; g < int(FForms.size()); ++g) {
            for (int n = 0; n < int(FForms[g].Names.size()); ++n)
                Add(g, n);
        }
    }

    const TGuideForms& Forms(int guide) const { return FForms[guide]; }
    const TNameForm& Name(TNameRef ref) const { return FForms[ref.Guide].Names[ref.Name]; }
    QList<TNameRef> WithKey(const QString& key) const { return FByKey.value(key); }
    QList<TNameRef> WithCore(const QString& core) const { return FByCore.value(core); }

    // The names that share a word with the service: the only ones that can be alike.
    QList<TNameRef> SharingAWord(const TNameForm& service) const
    {
        QList<TNameRef> refs;
        QSet<qint64> seen;
        for (const QString& word : service.Words) {
            for (const TNameRef& ref : FByWord.value(word)) {
                if (!seen.contains((qint64(ref.Guide) << 32) | ref.Name)) {
                    seen.insert((qint64(ref.Guide) << 32) | ref.Name);
                    refs.append(ref);
                }
            }
        }
        return refs;
    }

private:
    void Add(int guide, int name)
    {
        const TNameForm& form = FForms[guide].Names[name];
        if (form.Key.isEmpty())
            return;
        FByKey[form.Key].append({guide, name});
        if (form.Core != form.Key)
            FByCore[form.Core].append({guide, name});
        for (const QString& word : form.Words) {
            if (word.size() >= 2)
                FByWord[word].append({guide, name});
        }
    }

    std::vector<TGuideForms> FForms;
    QHash<QString, QList<TNameRef>> FByKey;
    QHash<QString, QList<TNameRef>> FByCore;
    QHash<QString, QList<TNameRef>> FByWord;
};

// How many services name only guide channels of one country, by country: the household's countries.
QHash<QString, int> CountryVotes(const TGuideIndex& index, const std::vector<TNameForm>& services)
{
    QHash<QString, int> votes;
    for (const TNameForm& service : services) {
        QSet<QString> countries;
        for (const TNameRef& ref : index.WithKey(service.Key))
            countries.insert(index.Forms(ref.Guide).Country);
        if (countries.size() == 1 && !countries.begin()->isEmpty())
            ++votes[*countries.begin()];
    }
    return votes;
}

QString HomeCountry(const QHash<QString, int>& votes)
{
    QString home;
    for (auto it = votes.begin(); it != votes.end(); ++it) {
        if (home.isEmpty() || it.value() > votes.value(home) || (it.value() == votes.value(home) && it.key() < home))
            home = it.key();
    }
    return home;
}

class TServiceMatcher
{
public:
    TServiceMatcher(const TGuideIndex& index, const QHash<QString, int>& votes)
        : FIndex(index), FVotes(votes), FHome(HomeCountry(votes))
    {
    }

    TCandidate Best(const TNameForm& service) const
    {
        TCandidate best;
        if (service.Key.isEmpty())
            return best;
        for (const TNameRef& ref : FIndex.WithKey(service.Key))
            Consider(best, SameKeyCandidate(ref.Guide, FIndex.Name(ref), Fit(ref, service)), service);
        for (const TNameRef& ref : FIndex.WithCore(service.Core))
            Consider(best, SameCoreCandidate(ref.Guide, FIndex.Name(ref), Fit(ref, service)), service);
        if (service.Core != service.Key) {
            for (const TNameRef& ref : FIndex.WithKey(service.Core))
                Consider(best, SameCoreCandidate(ref.Guide, FIndex.Name(ref), Fit(ref, service)), service);
        }
        if (best.Score >= SameNameGenericScore)
            return best;
        for (const TNameRef& ref : FIndex.SharingAWord(service))
            Consider(best, SimilarCandidate(ref.Guide, FIndex.Name(ref), service, Fit(ref, service)), service);
        return best;
    }

private:
    TCountryFit Fit(TNameRef ref, const TNameForm& service) const
    {
        return FitCountry(FIndex.Name(ref), FIndex.Forms(ref.Guide).Country, service, FHome);
    }

    // The share of a guide channel's names that are the service's name. "France3.fr@RhoneAlpes" calls itself
    // "France 3" among names of its own region; "France3.fr" has no other name.
    double Agreement(int guide, const TNameForm& service) const
    {
        const std::vector<TNameForm>& names = FIndex.Forms(guide).Names;
        const auto same = std::count_if(names.begin(), names.end(),
                                        [&service](const TNameForm& name) { return name.Key == service.Key; });
        return names.empty() ? 0.0 : double(same) / double(names.size());
    }

    // Ties go to the country most of the list points to, then to the channel whose names agree most, then to
    // a display-name over the id, then to the first guide channel.
    bool Better(const TCandidate& a, const TCandidate& b, const TNameForm& service) const
    {
        if (a.Score != b.Score)
            return a.Score > b.Score;
        const int votesA = FVotes.value(FIndex.Forms(a.Guide).Country);
        const int votesB = FVotes.value(FIndex.Forms(b.Guide).Country);
        if (votesA != votesB)
            return votesA > votesB;
        if (a.Guide != b.Guide) {
            const double agreementA = Agreement(a.Guide, service);
            const double agreementB = Agreement(b.Guide, service);
            if (agreementA != agreementB)
                return agreementA > agreementB;
        }
        if (a.ByID != b.ByID)
            return b.ByID;
        return a.Guide < b.Guide;
    }

    void Consider(TCandidate& best, const TCandidate& candidate, const TNameForm& service) const
    {
        if (candidate.Guide >= 0 && candidate.Score > 0 && (best.Guide < 0 || Better(candidate, best, service)))
            best = candidate;
    }

    const TGuideIndex& FIndex;
    const QHash<QString, int>& FVotes;
    QString FHome;
};

// A guide channel that has a radio service of the same name is a radio station: a TV service that only
// looks like it keeps no proposal for it.
void KeepRadioStationsFromTV(QList<TPairProposal>& proposals, const QList<TServiceName>& services)
{
    QSet<int> stations;
    for (const TPairProposal& p : proposals) {
        if (services[p.Service].IsRadio && p.Score == SameNameScore)
            stations.insert(p.Guide);
    }
    proposals.removeIf([&](const TPairProposal& p) {
        return stations.contains(p.Guide) && !services[p.Service].IsRadio && p.Score < SameNameScore;
    });
}

// Without twins each guide channel keeps its best service: the highest score, then the first.
void KeepBestServiceOnly(QList<TPairProposal>& proposals)
{
    QHash<int, int> best; // guide -> index into proposals
    for (int i = 0; i < proposals.size(); ++i) {
        const auto it = best.constFind(proposals[i].Guide);
        if (it == best.constEnd() || proposals[i].Score > proposals[*it].Score)
            best[proposals[i].Guide] = i;
    }
    QList<TPairProposal> kept;
    for (int i = 0; i < proposals.size(); ++i) {
        if (best.value(proposals[i].Guide) == i)
            kept.append(proposals[i]);
    }
    proposals = kept;
}

} // namespace

QString MatchKey(const QString& name)
{
    return ReadName(name).Key;
}

QList<TPairProposal> SuggestPairs(const QList<TGuideChannelNames>& guide, const QList<TServiceName>& services,
                                  const TMatcherOptions& options)
{
    const TGuideIndex index(guide);
    std::vector<TNameForm> forms;
    forms.reserve(services.size());
    for (const TServiceName& service : services)
        forms.push_back(ReadName(service.Name));
    const QHash<QString, int> votes = CountryVotes(index, forms);
    const TServiceMatcher matcher(index, votes);

    QList<TPairProposal> proposals;
    for (int s = 0; s < int(forms.size()); ++s) {
        const TCandidate best = matcher.Best(forms[s]);
        if (best.Guide >= 0 && best.Score >= options.MinScore)
            proposals.append({best.Guide, s, best.Score, best.Why});
    }
    KeepRadioStationsFromTV(proposals, services);
    if (!options.PairTwins)
        KeepBestServiceOnly(proposals);
    std::sort(proposals.begin(), proposals.end(), [](const TPairProposal& a, const TPairProposal& b) {
        return a.Guide != b.Guide ? a.Guide < b.Guide : a.Service < b.Service;
    });
    return proposals;
}
