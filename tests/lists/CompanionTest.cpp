// The companion of the searched fields (Magazzino.idx): the search and the low-stock list
// read it when it proves current, and their results are always those of a plain pass over
// the archive, whatever happened to the archive, the stock book or the companion itself.

#include "FailingWriters.h"
#include "ListsFixture.h"

#include "archive/ArchiveFile.h"
#include "archive/Companion.h"
#include "archive/JournalFormat.h"
#include "archive/JournalWrite.h"
#include "lists/ListCore.h"
#include "lists/TfrmTrovaMagazzino.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using archive::Field;
using archive::recordtype;

namespace {

// A list as built: its items' texts, the cards' slots, the cards passed over.
struct Listed {
    std::vector<std::string> items;
    std::vector<qint64> cardSlots;
    int skipped = 0;
    bool operator==(const Listed&) const = default;
};

// What a list takes from a card: whether it belongs (nothing: it cannot be judged) and how
// its item reads.
struct ListKind {
    const char* name;
    std::function<std::optional<bool>(const recordtype&)> belongs;
    lists::ItemBuilder build;
    std::vector<Field> judged; // the fields `belongs` looks at
};

std::vector<ListKind> Kinds() {
    const auto search = [](const char* name,
                           std::initializer_list<std::pair<Field, const char*>> typed) {
        auto criteria = std::make_shared<lists::SearchCriteria>();
        for (const auto& [field, text] : typed)
            criteria->add(field, QString::fromUtf8(text));
        return ListKind{name,
                        [criteria](const recordtype& r) -> std::optional<bool> {
                            return criteria->matches(r);
                        },
                        &lists::AddSearchItem, criteria->fields()};
    };
    return {
        {"sottoscorta", &lists::IsLowStock, &lists::AddLowStockItem,
         {Field::varGiacenza, Field::varSottoscorta}},
        search("ricerca tipologia+note", {{Field::varTipologia, "CAVI"}, {Field::varNote, "magaz"}}),
        search("ricerca spazi tenuti", {{Field::varMarca, " acme"}}),
        search("ricerca codice", {{Field::varCodice, "7"}, {Field::varCollocazione, "s"}}),
        search("ricerca accentata", {{Field::varDescrizione, "perché"}}),
    };
}

void Take(Listed& into, const ListKind& kind, const recordtype& r, qint64 slot) {
    const std::optional<bool> in = kind.belongs(r);
    if (!in) {
        ++into.skipped;
    } else if (*in) {
        std::string item;
        kind.build(r, item);
        into.items.push_back(std::move(item));
        into.cardSlots.push_back(slot);
    }
}

using AllLists = std::vector<Listed>; // one for each of Kinds(), in its order

// The lists as the windows build them now: in parts, from the companion when it is current.
AllLists ViaListFields(const QString& path) {
    const std::vector<ListKind> kinds = Kinds();
    std::vector<AllLists> parts(3);
    AllLists out(kinds.size());
    lists::PartedVisit pass;
    pass.begin = [&](int p, qint64) { parts[size_t(p)] = AllLists(kinds.size()); };
    pass.visit = [&](int p, const recordtype& r, qint64 slot) {
        for (size_t k = 0; k < kinds.size(); ++k)
            Take(parts[size_t(p)][k], kinds[k], r, slot);
        return true;
    };
    pass.join = [&](int p) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Listed& part = parts[size_t(p)][k];
            Listed& list = out[k];
            list.items.insert(list.items.end(), part.items.begin(), part.items.end());
            list.cardSlots.insert(list.cardSlots.end(), part.cardSlots.begin(),
                                  part.cardSlots.end());
            list.skipped += part.skipped;
        }
    };
    EXPECT_TRUE(lists::ScanListFields(path, {3, 1}, pass));
    return out;
}

// The plain pass over the archive, the yardstick.
AllLists ViaArchive(const QString& path) {
    const std::vector<ListKind> kinds = Kinds();
    AllLists out(kinds.size());
    EXPECT_TRUE(lists::ScanArchive(path, [&](const recordtype& r, qint64 slot) {
        for (size_t k = 0; k < kinds.size(); ++k)
            Take(out[k], kinds[k], r, slot);
        return true;
    }));
    return out;
}

// One list as the windows build it, with the first look on the fields its test judges.
Listed ViaFilter(const QString& path, const ListKind& kind) {
    std::vector<Listed> parts(3);
    Listed out;
    const archive::CardFilter filter{kind.judged,
                                     [&](const recordtype& r) { return kind.belongs(r) != false; }};
    lists::PartedVisit pass;
    pass.begin = [&](int p, qint64) { parts[size_t(p)] = {}; };
    pass.visit = [&](int p, const recordtype& r, qint64 slot) {
        Take(parts[size_t(p)], kind, r, slot);
        return true;
    };
    pass.join = [&](int p) {
        const Listed& part = parts[size_t(p)];
        out.items.insert(out.items.end(), part.items.begin(), part.items.end());
        out.cardSlots.insert(out.cardSlots.end(), part.cardSlots.begin(), part.cardSlots.end());
        out.skipped += part.skipped;
    };
    EXPECT_TRUE(lists::ScanListFields(path, {3, 1}, pass, {}, &filter));
    return out;
}

void ExpectSameLists(const QString& path, const std::string& when) {
    const AllLists plain = ViaArchive(path);
    const AllLists listed = ViaListFields(path);
    const std::vector<ListKind> kinds = Kinds();
    for (size_t k = 0; k < kinds.size(); ++k) {
        EXPECT_EQ(listed[k], plain[k]) << kinds[k].name << " " << when;
        EXPECT_EQ(ViaFilter(path, kinds[k]), plain[k]) << kinds[k].name << " filtrata " << when;
        // The searches find something, so a list that lost its cards shows.
        EXPECT_FALSE(plain[k].items.empty()) << kinds[k].name;
    }
}

bool CompanionCurrent(const QString& path) {
    return archive::CompanionReader::OpenCurrent(path) != nullptr;
}

// Random cards: some hundreds of them share words the searches look for, some hold a stock
// that is no number. Those of an archive written by another program may also hold blanks
// around their texts; the program itself stores every text trimmed.
class CardMaker {
public:
    explicit CardMaker(unsigned seed) : random_(seed) {}

    recordtype next(bool byAnotherProgram = false) {
        static const char* categories[] = {"Cavi elettrici", "cavi di rete", "Viteria", ""};
        static const char* brands[] = {"Acme", "ACME Srl", "Bosch", "Würth"};
        static const char* notes[] = {"In magazzino", "MAGAZZINO B", "da ordinare", ""};
        static const char* descriptions[] = {"Perché no", "PERCHÉ sì", "cavo", ""};
        recordtype r = Card({
            {Field::varCodice, std::to_string(1000 + below(9000)).c_str()},
            {Field::varTipologia, categories[below(4)]},
            {Field::varMarca, brands[below(4)]},
            {Field::varModello, below(2) ? "X1" : ""},
            {Field::varDescrizione, descriptions[below(4)]},
            {Field::varNote, notes[below(4)]},
            {Field::varCollocazione, below(2) ? "Scaffale 3" : "Banco"},
            {Field::varCosto, "12,50"},
            {Field::varPrezzo_con_Iva, "15,25"},
            {Field::varGiacenza, std::to_string(below(20)).c_str()},
            {Field::varSottoscorta, std::to_string(below(10)).c_str()},
        });
        if (byAnotherProgram && below(20) == 0) PutRaw(r, Field::varMarca, " acme  ");
        if (below(30) == 0) PutRaw(r, Field::varGiacenza, "dieci");
        return r;
    }
    int below(int n) { return int(random_() % unsigned(n)); }

private:
    std::mt19937 random_;
};

const QDateTime kWhen(QDate(2026, 3, 2), QTime(9, 30));

class CompanionTest : public ListsTest {
public:
    QString path() const { return app.archivePath(); }

    // An archive of `cards` random cards, written as an older copy would (no stock book).
    void MakeArchive(int cards) {
        QByteArray bytes;
        for (int i = 0; i < cards; ++i) {
            const recordtype r = maker.next(true);
            bytes.append(reinterpret_cast<const char*>(r.data()), archive::kRecordSize);
        }
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    archive::WriteResult Save(std::optional<qint64> slot, const recordtype& written,
                              archive::WritePort* port = nullptr,
                              archive::Intent intent = archive::Intent::Save) {
        archive::ArchiveFile file(path(), port);
        archive::OpenArchive(file);
        return archive::WriteCard(file, slot, written, intent, {}, kWhen);
    }

    qint64 Count() {
        archive::ArchiveFile file(path());
        file.open();
        return file.count();
    }

    CardMaker maker{27};
};

// More than two steps of runs, so that three parts read runs of their own.
constexpr int kCards = 2 * archive::CompanionReader::kRunStep + 700;

TEST_F(CompanionTest, ListsMatchAPlainPassAfterRandomSavesDeletesImportsAndKills) {
    MakeArchive(kCards);
    EXPECT_FALSE(CompanionCurrent(path()));
    // The first list reads the archive and leaves the companion for the next.
    ExpectSameLists(path(), "at first");
    ASSERT_TRUE(CompanionCurrent(path()));

    for (int step = 0; step < 40; ++step) {
        const qint64 count = Count();
        const qint64 slot = 1 + maker.below(int(count));
        std::string what;
        switch (maker.below(6)) {
        case 0:
            what = "save over " + std::to_string(slot);
            Save(slot, maker.next());
            // Kept in the same locked step: still current, with no pass in between.
            EXPECT_TRUE(CompanionCurrent(path())) << what;
            break;
        case 1:
            what = "new card";
            Save(std::nullopt, maker.next());
            EXPECT_TRUE(CompanionCurrent(path())) << what;
            break;
        case 2:
            what = "delete " + std::to_string(slot);
            Save(slot, recordtype::blankCard(), nullptr, archive::Intent::Delete);
            EXPECT_TRUE(CompanionCurrent(path())) << what;
            break;
        case 3: {
            what = "import of 30 cards";
            for (int i = 0; i < 30; ++i)
                Save(maker.below(3) ? std::nullopt : std::optional<qint64>(slot), maker.next());
            EXPECT_TRUE(CompanionCurrent(path())) << what;
            break;
        }
        case 4: {
            // Killed at any write or flush of a change, the companion's own included.
            const int crashAt = 1 + maker.below(6);
            const auto keep = CrashingPort::Keep(maker.below(3));
            what = "killed at step " + std::to_string(crashAt);
            CrashingPort port(crashAt, keep);
            try {
                Save(maker.below(2) ? std::nullopt : std::optional<qint64>(slot), maker.next(),
                     &port);
            } catch (const Crash&) {
                what += " (crashed)";
            }
            break;
        }
        default: {
            what = "undo " + std::to_string(slot);
            archive::ArchiveFile file(path());
            archive::OpenArchive(file);
            archive::UndoLastChange(file, slot, kWhen);
            EXPECT_TRUE(CompanionCurrent(path())) << what;
            break;
        }
        }
        ExpectSameLists(path(), "after " + what);
    }
}

// Whatever makes the companion unfit, the lists read the archive, give its answer, and
// leave a new companion behind.
TEST_F(CompanionTest, AnUnfitCompanionGivesWayToTheArchiveAndIsMadeAgain) {
    struct Case {
        const char* name;
        std::function<void(CompanionTest&)> spoil;
    };
    const auto patchCompanion = [](CompanionTest& t, qint64 offset, char byte) {
        QFile f(archive::CompanionPathBeside(t.path()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(offset));
        ASSERT_EQ(f.write(&byte, 1), 1);
    };
    const Case cases[] = {
        {"a card written by a copy that knows nothing of the companion",
         [](CompanionTest& t) {
             archive::ArchiveFile file(t.path());
             file.open();
             file.seek(5);
             file.write(Card({{Field::varCodice, "VECCHIA"}, {Field::varGiacenza, "0"},
                              {Field::varSottoscorta, "3"}, {Field::varTipologia, "cavi"},
                              {Field::varNote, "magazzino"}}));
         }},
        {"a row added to the stock book by another seat",
         [](CompanionTest& t) {
             QFile book(archive::JournalPathBeside(t.path()));
             ASSERT_TRUE(book.open(QIODevice::Append));
             book.write("\n");
         }},
        {"the archive restored from a copy",
         [](CompanionTest& t) {
             const QString copy = t.path() + ".copia";
             ASSERT_TRUE(QFile::copy(t.path(), copy));
             {
                 archive::ArchiveFile file(copy);
                 file.open();
                 file.seek(0);
                 file.write(Card({{Field::varCodice, "RIPRISTINATA"}, {Field::varGiacenza, "1"},
                                  {Field::varSottoscorta, "1"}}));
             }
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(),
                                QFile::encodeName(t.path()).constData()),
                       0);
         }},
        {"its heading torn", [&](CompanionTest& t) { patchCompanion(t, 20, 'x'); }},
        {"a card written since torn",
         [&](CompanionTest& t) {
             t.Save(3, t.maker.next());
             const QFileInfo info(archive::CompanionPathBeside(t.path()));
             patchCompanion(t, info.size() - 3, '\x7f');
         }},
        // Found only while the cards are read: the parts read so far are dropped.
        {"an entry among the cards torn",
         [&](CompanionTest& t) { patchCompanion(t, 128, char(251)); }},
        {"cut short",
         [](CompanionTest& t) {
             ASSERT_EQ(::truncate(QFile::encodeName(archive::CompanionPathBeside(t.path())).constData(),
                                  1000),
                       0);
         }},
        {"missing",
         [](CompanionTest& t) {
             ASSERT_TRUE(QFile::remove(archive::CompanionPathBeside(t.path())));
         }},
    };
    MakeArchive(kCards);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameLists(path(), "before");
        ASSERT_TRUE(CompanionCurrent(path()));
        c.spoil(*this);
        ExpectSameLists(path(), "after");
        EXPECT_TRUE(CompanionCurrent(path()));
        EXPECT_TRUE(desktop.messages.empty());
    }
}

// The save that follows a change the companion did not see must not make it current again.
TEST_F(CompanionTest, ASaveAfterAnUnseenChangeLeavesTheCompanionStale) {
    MakeArchive(50);
    ExpectSameLists(path(), "before");
    ASSERT_TRUE(CompanionCurrent(path()));
    {
        // An older copy writes card 7 without a row in the stock book.
        archive::ArchiveFile file(path());
        file.open();
        file.seek(6);
        file.write(Card({{Field::varCodice, "ALTRA"}, {Field::varGiacenza, "0"},
                         {Field::varSottoscorta, "5"}}));
    }
    Save(9, maker.next());
    EXPECT_FALSE(CompanionCurrent(path()));
    ExpectSameLists(path(), "after");
}

// A companion that cannot be written is no companion; the card is saved all the same.
TEST_F(CompanionTest, ACompanionThatCannotBeWrittenIsLeftOut) {
    MakeArchive(50);
    {
        archive::CompanionBuilder builder(path(), FailingSaveFile::After(300));
        lists::ScanArchive(path(), [&](const recordtype& r, qint64) {
            builder.add(r);
            return true;
        });
        EXPECT_FALSE(builder.commit());
    }
    EXPECT_FALSE(QFile::exists(archive::CompanionPathBeside(path())));

    ExpectSameLists(path(), "made");
    ASSERT_TRUE(CompanionCurrent(path()));
    // The companion's steps of a save are its last two writes: both refused.
    for (const int failAt : {5, 6}) {
        SCOPED_TRACE(failAt);
        StepFailingPort port(failAt);
        const archive::WriteResult saved = Save(4, maker.next(), &port);
        ASSERT_TRUE(saved.row.has_value());
        EXPECT_EQ(port.steps().size(), size_t(failAt));
        EXPECT_FALSE(CompanionCurrent(path()));
        ExpectSameLists(path(), "after a refused write");
    }
}

// Many saves since the companion was made: the next list makes it afresh from itself, the
// saved cards taken in.
TEST_F(CompanionTest, ManySavesAreFoldedIntoTheCompanionByTheNextList) {
    MakeArchive(60);
    ExpectSameLists(path(), "made");
    const QFileInfo companion(archive::CompanionPathBeside(path()));
    const qint64 made = companion.size();
    for (int i = 0; i < 40; ++i)
        Save(maker.below(3) ? std::nullopt : std::optional<qint64>(1 + maker.below(60)),
             maker.next());
    const qint64 grown = QFileInfo(companion.filePath()).size();
    ASSERT_GT(grown, made + made / 4);
    ExpectSameLists(path(), "after the saves");
    EXPECT_LT(QFileInfo(companion.filePath()).size(), grown);
    EXPECT_TRUE(CompanionCurrent(path()));
    ExpectSameLists(path(), "folded");
}

// As the user sees it: a search, a change saved from the card window, the same search.
TEST_F(CompanionTest, TheSearchShowsACardSavedFromTheCardWindow) {
    MakeArchive(20);
    const recordtype third = Card({{Field::varCodice, "TERZA"}, {Field::varGiacenza, "4"},
                                   {Field::varSottoscorta, "1"}, {Field::varCosto, "2,00"}});
    Save(3, third);
    TfrmTrovaMagazzino search(app);
    const auto find = [&] {
        search.close();
        search.show();
        search.txtCodice.setText(QStringLiteral("ZETA"));
        search.btnCercaClick();
        return Codes(search.lstRecords);
    };
    EXPECT_EQ(find(), QStringList());
    ASSERT_TRUE(CompanionCurrent(path()));

    card.LoadCard(third, 3);
    card.txtCodice.setText(QStringLiteral("ZETA-1"));
    card.cmdSalvaClick();
    EXPECT_EQ(desktop.messages,
              std::vector<QString>{QStringLiteral(
                  "Le modifiche apportate alla scheda corrente sono state salvate in archivio.")});
    EXPECT_TRUE(CompanionCurrent(path()));
    EXPECT_EQ(find(), QStringList{QStringLiteral("ZETA-1")});
    search.close();
}

} // namespace
