/*
 * Asks a share for listings and downloads, and compares the order, sizes and names, or the exact
 * text of the refusal. Good paths run against folders made on the spot, while links that lead
 * outside come from the prepared fixtures.
 */
#include "client/src/share/listing.h"
#include "client/src/share/lower_case.h"
#include "tests/files/disk.h"

namespace qn::test {
namespace {

TEST(SharedFolder, ListsFoldersFirstAndThenByNameWhateverItsCase) {
    TempFolder share;
    for (auto* item : {"Beta", "alpha", "Ñu", "ñandú", "zeta/inner/deep.txt", ".ssh/key"})
        put_file(share, item, bytes_of("12345"));
    // ".ssh" is missing for its dot. "ñandú" comes before "Ñu" because case is ignored beyond
    // ASCII too.
    EXPECT_EQ(listed(share.text(), ""), (Names{"zeta/", "alpha", "Beta", "ñandú", "Ñu"}));
    EXPECT_EQ(must(share::list_folder(share.text(), "zeta")).at(0).size, 0);

    auto file = must(share::list_folder(share.text(), "zeta/inner")).at(0);
    EXPECT_EQ(file.size, 5);
    EXPECT_NEAR(file.modified, std::time(nullptr), 600);

    auto opened = must(share::open_for_download(share.text(), "zeta/inner/deep.txt"));
    EXPECT_EQ(opened.name, "deep.txt");
    EXPECT_EQ(text_of(must(opened.file.read_exactly(opened.size))), "12345");
    // The first letter becomes two code points, so lower case can be longer than the original.
    EXPECT_EQ(share::lower_case("İÁЖ"), "i\u0307áж");
}

TEST(SharedFolder, NoPathLeadsOutOfIt) {
    // The root does not exist, yet the path gets the blame: it is checked before the disk is.
    for (auto* path : {"..", "a/../..", ".", ".ssh", "/etc", "a/", "a//b", R"(..\x)", "C:x", "a:stream"})
        expect_refused("not even a root", path, "La ruta no es válida");
    // The length of 2 keeps the zero byte, at which a plain literal would end.
    expect_refused(fixture("Share"), std::string("a\0", 2), "La ruta no es válida");
    for (auto* path : {"folder-link", "folder-link/secret", "file-link"})
        expect_refused(fixture("Share"), path, "Está fuera de la carpeta compartida");
}

TEST(SharedFolder, SaysWhatIsMissingOrOfTheWrongKind) {
    TempFolder share;
    auto file = put_file(share, "file");
    for (const auto& root : {std::string("."), share.text("missing"), file})
        expect_refused(root, "", "La carpeta compartida no está disponible en el otro equipo");
    // "fil*", "file." and "NUL" could reach a file or a device if Windows were left to interpret
    // them. The last path is 2 MiB long.
    for (const auto& path : Names{"missing", "file/below", "fil*", "file.", "NUL", repeated("a/", MiB) + "a"})
        expect_refused(share.text(), path, "Ya no existe o no se puede abrir");
    EXPECT_EQ(error_of(share::list_folder(share.text(), "file")), "No es una carpeta");
    EXPECT_EQ(error_of(share::open_for_download(share.text(), "")),
              "Las carpetas todavía no se pueden descargar: entra en ella y elige los archivos");
}

} // namespace
} // namespace qn::test
