// Writes the hand pointer HAND-M.CUR: a 32 x 32 Windows cursor file with its
// hotspot at the tip of the index finger. Run by the build; the file is
// generated, not kept in git.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// '#' outline, '.' fill, ' ' transparent. Top row first; the rows below the
// picture are transparent.
const char *const kHand[] = {
    "      ##                        ",
    "     #..#                       ",
    "     #..#                       ",
    "     #..#                       ",
    "     #..#                       ",
    "     #..###                     ",
    "     #..#..###                  ",
    "     #..#..#..##                ",
    "  ## #..#..#..#.#               ",
    " #..##........#..#              ",
    " #...#...........#              ",
    "  #..............#              ",
    "  #..............#              ",
    "   #.............#              ",
    "   #............#               ",
    "    #...........#               ",
    "    #..........#                ",
    "     #.........#                ",
    "     #.........#                ",
    "     ###########                ",
};

void put16(std::vector<uint8_t> &out, unsigned v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(std::vector<uint8_t> &out, unsigned v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The pixel at (x, y); rows and columns beyond the picture are transparent.
char at(int x, int y)
{
    if (y >= static_cast<int>(sizeof kHand / sizeof kHand[0]))
        return ' ';
    const std::string row = kHand[y];
    return x < static_cast<int>(row.size()) ? row[x] : ' ';
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkcursor OUT.CUR\n");
        return 2;
    }
    const int size = 32;
    const unsigned pixels = size * size * 4, mask = size * size / 8;
    std::vector<uint8_t> out;
    put16(out, 0); // reserved
    put16(out, 2); // cursor
    put16(out, 1); // one image
    out.push_back(size);
    out.push_back(size);
    out.push_back(0);
    out.push_back(0);
    put16(out, 6); // hotspot x: the fingertip
    put16(out, 0); // hotspot y
    put32(out, 40 + pixels + mask);
    put32(out, 6 + 16);
    put32(out, 40); // BITMAPINFOHEADER; the height counts colour and mask rows
    put32(out, size);
    put32(out, size * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, pixels + mask);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = size - 1; y >= 0; --y) { // bottom-up rows, BGRA
        for (int x = 0; x < size; ++x) {
            const char c = at(x, y);
            const unsigned argb = c == '#' ? 0xff000000u : c == '.' ? 0xffffffffu : 0u;
            put32(out, argb);
        }
    }
    for (int y = size - 1; y >= 0; --y) { // AND mask: 1 = transparent
        for (int byte = 0; byte < size / 8; ++byte) {
            uint8_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                if (at(byte * 8 + b, y) == ' ')
                    bits |= 0x80 >> b;
            }
            out.push_back(bits);
        }
    }
    FILE *f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
