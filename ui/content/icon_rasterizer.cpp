/*
 * Turns icon bytes, SVG or raster, into a picture holder. An SVG is scanned, its embedded rasters
 * are normalised to small PNGs, and its root is rewrapped into a fixed-size document that is
 * measured as a tree before the renderer parses it. The rendered PNG then takes the same last step
 * as a source that was a raster from the start: decoded, fitted and priced against the budget.
 * Each check guards the step after it and the first failure ends the work with a message, so the
 * order matters. No state is kept between calls.
 */
#include "ui/content/icon_rasterizer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/util/hash.h"
#include "core/util/image/icon_decode.h"
#include "core/util/image/image_header.h"
#include "core/util/numeric.h"
#include "core/util/text.h"
#include "ui/content/content_budget.h"
#include "ui/content/svg_markup_scan.h"
#include "ui/content/svg_source_checks.h"
#include "ui/content/svg_tree_budget.h"
#include "uikit/svg_raster.h"

namespace qm {
namespace {

// Shared by several limits: the embedded rasters of one SVG taken together, a source GIF, and the
// final cost of a picture. A sum exactly equal to it still passes.
constexpr std::uint64_t kDecodeBudget = 33'554'432;
// Larger than kDecodeBudget because it applies to decoding the source at full size, before
// shrinking; finish_raster holds the result to the smaller figure.
constexpr std::uint64_t kSourceDecodeAllocation = 67'108'864;
constexpr std::uint32_t kEmbeddedRasterSide = 8'192;
// A wide icon may keep its width up to this limit, while finish_raster passes the box side as the
// height limit.
constexpr std::uint32_t kSourceMaxWidth = 2'048;

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// std::to_chars ignores the locale, so a decimal point cannot become a comma inside "matrix(...)",
// and its shortest form reads back as the same double.
std::string number_text(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("0");
}

std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group = (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2];
        for (const int shift : {18, 12, 6, 0})
            out.push_back(kAlphabet[(group >> shift) & 63]);
    }
    // One leftover byte gives two characters and "==", two leftover bytes give three and "=". The
    // single byte 0x4D becomes "TQ==".
    if (const std::size_t left = bytes.size() - at; left != 0) {
        const std::uint32_t group = (bytes[at] << 16) | (left == 2 ? bytes[at + 1] << 8 : 0);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// A format outside this list makes decode_icon_source return nothing, even if guess_raster_format
// recognised it.
std::optional<uikit::ImageFormat> holder_format(std::string_view name) {
    if (name == "png")
        return uikit::ImageFormat::Png;
    if (name == "jpeg")
        return uikit::ImageFormat::Jpeg;
    if (name == "gif")
        return uikit::ImageFormat::Gif;
    if (name == "webp")
        return uikit::ImageFormat::Webp;
    if (name == "bmp")
        return uikit::ImageFormat::Bmp;
    if (name == "tiff")
        return uikit::ImageFormat::Tiff;
    return std::nullopt;
}

// ----- embedded rasters

// The normalised PNG of every distinct embedded raster, by the BLAKE3 digest of its decoded
// bytes, and the digest of each reference of the scan in order.
struct PreparedRasters {
    std::unordered_map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> png;
    // Entry i belongs to scan.embedded[i]. bounded_document finds the PNG of a reference through
    // this index, so a reference must either add a digest or fail the whole SVG.
    std::vector<std::string> digests;
    // Counts each distinct PNG once; render_bounded_svg charges it to the pixel budget.
    std::uint64_t png_bytes = 0;
};

Expected<PreparedRasters, std::string> prepare_embedded_rasters(
    const std::vector<SvgEmbeddedReference>& references) {
    PreparedRasters prepared;
    std::uint64_t decoded_total = 0;
    for (const SvgEmbeddedReference& reference : references) {
        const std::optional<std::vector<std::uint8_t>> bytes =
            decode_svg_embedded_raster(reference.text);
        if (!bytes)
            return svg_refusal("Invalid embedded SVG raster");
        // Hashing the decoded bytes, not the reference text, lets two references that are written
        // differently share one PNG.
        std::string digest = blake3_hex(as_text(*bytes));
        // Added before the duplicate test: a picture used three times gets three digests but is
        // decoded and counted once.
        prepared.digests.push_back(digest);
        if (prepared.png.contains(digest))
            continue;
        auto format = guess_raster_format(*bytes);
        if (!format)
            return svg_refusal("Invalid embedded SVG raster: " + format.error());
        // The format just found is the one read, so the bytes are guessed at only once.
        auto dimensions = read_image_header_size(*bytes, *format);
        if (!dimensions)
            return svg_refusal("Invalid embedded SVG raster dimensions: " + dimensions.error());
        std::uint64_t decoded_bytes = 0;
        // A GIF can hold many frames, which the width and height in its header say nothing about,
        // so its decoded size is counted separately.
        if (*format == "gif") {
            const std::optional<std::uint64_t> gif = gif_decoded_bytes(*bytes);
            if (!gif)
                return svg_refusal("Invalid or oversized embedded SVG GIF");
            decoded_bytes = *gif;
        } else {
            const std::uint64_t pixels =
                std::uint64_t{dimensions->width} * std::uint64_t{dimensions->height};
            // From 2^62 pixels on, the multiplication by 4 below would wrap 64 bits. Two 32-bit
            // sides can reach almost 2^64, and the limit on the sides is tested only later.
            if (pixels >= (std::uint64_t{1} << 62))
                return svg_refusal("Embedded SVG raster dimensions overflow");
            decoded_bytes = pixels * 4;
        }
        // The total is built and tested before decode_raster_fitted runs. One 8192 x 1024 PNG
        // comes to exactly 33,554,432 bytes and passes alone; another distinct raster beside it is
        // refused. The saturating sum cannot wrap back below the limit.
        decoded_total = saturating_add(decoded_total, decoded_bytes);
        const auto side_fits = [](std::uint32_t side) {
            return side >= 1 && side <= kEmbeddedRasterSide;
        };
        if (!side_fits(dimensions->width) || !side_fits(dimensions->height) ||
            decoded_total > kDecodeBudget) {
            return svg_refusal("Embedded SVG rasters exceed the 32 MiB decode budget");
        }
        // Small rasters are enlarged to the icon box as well as large ones shrunk, so the PNG put
        // into the document is bounded by the box and not by its source.
        auto normalised = decode_raster_fitted(
            *bytes, RasterDecodeRequest{kDecodeBudget, kEmbeddedRasterSide, kIconBoxSide,
                                        kIconBoxSide, RasterFit::ShrinkOrGrow, true});
        if (!normalised) {
            const bool decoding = normalised.error().stage == RasterDecodeError::Stage::Decode;
            return svg_refusal((decoding ? "Embedded SVG raster decode failed: "
                                         : "Embedded SVG raster normalization failed: ") +
                               normalised.error().message);
        }
        prepared.png_bytes = saturating_add(prepared.png_bytes, normalised->png.size());
        prepared.png.emplace(std::move(digest), std::make_shared<const std::vector<std::uint8_t>>(
                                                    std::move(normalised->png)));
    }
    return prepared;
}

// ----- the bounded document

// How the root's own viewport maps its viewBox onto its intrinsic size.
SvgTransform view_box_transform(const SvgRootTags& root, const SvgIntrinsicSize& size) {
    std::string_view view_box;
    std::string_view aspect = "xMidYMid meet";
    for (const SvgAttribute& attribute : root.attributes) {
        // The first viewBox that is not empty counts, while a later preserveAspectRatio replaces
        // an earlier one. Names are compared in lower case.
        if (attribute.name == "viewbox" && view_box.empty())
            view_box = attribute.value;
        if (attribute.name == "preserveaspectratio")
            aspect = trim_xml_white_space(attribute.value);
    }
    if (view_box.empty())
        return {};
    std::vector<double> numbers;
    std::size_t at = 0;
    // Spaces, commas or a mix of them part the numbers, and reading stops after four. Text that
    // does not parse counts as 0, which as a width or height fails the test after the loop.
    while (at < view_box.size() && numbers.size() < 4) {
        while (at < view_box.size() && (is_xml_white_space(view_box[at]) || view_box[at] == ','))
            ++at;
        std::size_t end = at;
        while (end < view_box.size() && !is_xml_white_space(view_box[end]) && view_box[end] != ',')
            ++end;
        if (end > at)
            numbers.push_back(parse_svg_number(view_box.substr(at, end - at)).value_or(0));
        at = end;
    }
    // The form !(n > 0) also refuses NaN, so the divisions below have a positive divisor.
    if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0))
        return {};
    const double x = numbers[0], y = numbers[1], width = numbers[2], height = numbers[3];
    if (aspect.starts_with("defer"))
        aspect = trim_xml_white_space(aspect.substr(5));
    const double scale_x = size.width / width;
    const double scale_y = size.height / height;
    // Each axis is stretched on its own and fills the size exactly, which leaves no spare room to
    // align.
    if (aspect.starts_with("none"))
        return {scale_x, 0, 0, scale_y, -x * scale_x, -y * scale_y};
    // Meet takes the smaller scale, slice the larger. A 200 x 200 size with viewBox "0 0 100 50"
    // has scales 2 and 4; meet uses 2, the drawing is 100 high, and YMid moves it down by 0.5 *
    // (200 - 100) = 50.
    const bool slice = aspect.find("slice") != std::string_view::npos;
    const double scale = slice ? std::max(scale_x, scale_y) : std::min(scale_x, scale_y);
    // Gives the share of the spare room that goes before the content, a half when neither keyword
    // is present. Under slice the spare room is zero or negative, so the same formula pushes the
    // content out over the edge.
    const auto align = [&](std::string_view axis_min, std::string_view axis_max) {
        if (aspect.find(axis_min) != std::string_view::npos)
            return 0.0;
        if (aspect.find(axis_max) != std::string_view::npos)
            return 1.0;
        return 0.5;
    };
    const double align_x = align("xMin", "xMax");
    const double align_y = align("YMin", "YMax");
    return {scale,
            0,
            0,
            scale,
            -x * scale + align_x * (size.width - width * scale),
            -y * scale + align_y * (size.height - height * scale)};
}

// The document the renderer reads: a 56 x 56 svg whose single group holds the icon's root
// content, scaled to fit the box, centred, keeping its aspect ratio. The root's own viewport
// (size, viewBox, preserveAspectRatio, transform) becomes that group's transform; its other
// attributes stay on the group. With `rasters`, every embedded raster reference is replaced
// by the data URI of its prepared PNG and every other image reference is emptied, so that the
// renderer never loads anything on its own.
std::string bounded_document(std::string_view root_text, const SvgMarkupScan& scan,
                             const PreparedRasters* rasters) {
    const SvgIntrinsicSize size = scan.intrinsic_size;
    const double side = kIconBoxSide;
    // A 200 x 100 icon gets min(0.28, 0.56) = 0.28, is drawn 56 x 28 and moves down by (56 - 28) /
    // 2 = 14.
    const double fit = std::min(side / size.width, side / size.height);
    const SvgTransform box{
        fit, 0, 0, fit, (side - size.width * fit) / 2, (side - size.height * fit) / 2};
    SvgTransform own;
    for (const SvgAttribute& attribute : scan.root.attributes) {
        if (attribute.name == "transform") {
            own = parse_svg_transform(attribute.value).value_or(SvgTransform{});
            break;
        }
    }
    // Applied from right to left: viewBox to intrinsic size, then the root's own transform, then
    // the fit into the box. In another order the translations would be scaled by the wrong
    // factors.
    const SvgTransform t = box * own * view_box_transform(scan.root, size);

    std::string out;
    out.reserve(root_text.size() + 256);
    out.append("<svg xmlns=\"");
    out.append(kSvgNamespace);
    // The 56s in this text have to agree with kIconBoxSide, from which the fit is computed, and
    // with the size render_bounded_svg expects after parsing.
    out.append("\" width=\"56\" height=\"56\" viewBox=\"0 0 56 56\"><g transform=\"matrix(");
    const std::array<double, 6> matrix = {t.a, t.b, t.c, t.d, t.e, t.f};
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        out.append(number_text(matrix[i]));
        out.push_back(i + 1 == matrix.size() ? ')' : ' ');
    }
    out.push_back('"');
    for (const SvgAttribute& attribute : scan.root.attributes) {
        const std::string_view name = attribute.name;
        if (name == "width" || name == "height" || name == "viewbox" || name == "x" ||
            name == "y" || name == "preserveaspectratio" || name == "transform") {
            continue;
        }
        out.push_back(' ');
        // Copied as source text, so quotes and entities stay as they were written.
        out.append(root_text.substr(attribute.begin, attribute.end - attribute.begin));
    }
    out.append(scan.root.self_closing ? "/>" : ">");

    // Scan and tokenizer both count offsets from the start of root_text, so the offset where a
    // value begins identifies the reference.
    std::unordered_map<std::size_t, std::size_t> embedded_at;
    for (std::size_t i = 0; i < scan.embedded.size(); ++i)
        embedded_at.emplace(scan.embedded[i].value_begin, i);
    // Marks how far the source text has been dealt with. copy_to writes the stretch from here to
    // its argument; assigning to it directly skips text, which is how an old href value or the
    // root's end tag is left out.
    std::size_t copied = scan.root.start_end;
    const auto copy_to = [&](std::size_t end) {
        out.append(root_text.substr(copied, end - copied));
        copied = end;
    };
    if (rasters != nullptr && !scan.root.self_closing) {
        // Tokenizing starts at offset 0, not after the root tag, to keep the offsets comparable.
        // The root's start tag is then passed over by the test on token.begin, as it has already
        // been written.
        SvgTokenizer tokenizer(root_text.substr(0, scan.root.end_begin));
        while (true) {
            const SvgToken token = tokenizer.next();
            if (token.kind == SvgTokenKind::EndOfInput)
                break;
            if (token.kind != SvgTokenKind::StartTag || token.begin < scan.root.start_end)
                continue;
            const std::string_view local = svg_local_name(token.name);
            if (local != "image" && local != "feimage")
                continue;
            for (const SvgAttribute& attribute : token.attributes) {
                if (attribute.name != "href" && !attribute.name.ends_with(":href"))
                    continue;
                copy_to(attribute.value_begin);
                if (const auto found = embedded_at.find(attribute.value_begin);
                    found != embedded_at.end()) {
                    const auto png = rasters->png.find(rasters->digests[found->second]);
                    if (png != rasters->png.end()) {
                        out.append("data:image/png;base64,");
                        out.append(base64(*png->second));
                    }
                }
                copied = attribute.value_end;
            }
        }
    }
    // "</g>" takes the place of the root's end tag. A self-closing root has already closed the
    // group with "/>", so adding another end tag would unbalance the document.
    if (!scan.root.self_closing) {
        copy_to(scan.root.end_begin);
        out.append("</g>");
        copied = scan.root.end_end;
    }
    copy_to(root_text.size());
    out.append("</svg>");
    return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The PNG of an SVG icon drawn through the bounded path, or the message of the check that
// refused it.
Expected<std::vector<std::uint8_t>, std::string> render_bounded_svg(std::string_view root_text) {
    auto scan = scan_svg_markup(root_text);
    if (!scan)
        return std::unexpected(std::move(scan.error()));
    auto rasters = prepare_embedded_rasters(scan->embedded);
    if (!rasters)
        return std::unexpected(std::move(rasters.error()));

    // The budget walk runs on our own tree before the renderer parses anything, so that
    // nothing unbounded ever reaches it.
    const SvgTree tree = build_svg_tree(bounded_document(root_text, *scan, nullptr));
    if (tree.has_patterns_or_filters)
        return svg_refusal("SVG patterns/filters require the generic fallback");
    // The measured tree was built without the prepared PNGs, so their bytes are charged here. The
    // starting sum gets its own test because the walk is skipped when the tree has no nodes.
    SvgBudget budget{saturating_add(kSvgInitialPixelBytes, rasters->png_bytes), 0};
    if (budget.pixel_bytes > kSvgPixelBudget)
        return svg_refusal("SVG intermediate pixel buffers exceed the 32 MiB budget");
    if (!tree.nodes.empty()) {
        if (auto walked = walk_svg_group(budget, tree, 0, SvgTransform{}, 0); !walked)
            return std::unexpected(std::move(walked.error()));
    }

    // Both documents come from the same function, so the transforms that were measured are the
    // ones drawn; only the image references differ.
    const std::string document = bounded_document(root_text, *scan, &*rasters);
    auto raster = uikit::SvgRaster::parse(as_bytes(document));
    if (!raster)
        return svg_refusal("SVG icon parse failed: " + raster.error());
    // CSS inside the icon can override the width and height of the outer svg, so the size is read
    // back after parsing instead of being assumed.
    if (raster->default_size() != uikit::Size{56, 56})
        return svg_refusal("SVG stylesheet changed the bounded viewport");
    auto png = raster->render_png(kIconBoxSide, kIconBoxSide);
    if (!png) {
        switch (png.error().kind) {
            case uikit::SvgRenderError::Kind::Allocation:
                return svg_refusal("Cannot allocate the SVG icon raster");
            case uikit::SvgRenderError::Kind::Rendering:
                return svg_refusal("SVG icon render failed: " + png.error().message);
            case uikit::SvgRenderError::Kind::Encoding:
                break;
        }
        return svg_refusal("SVG icon PNG encoding failed: " + png.error().message);
    }
    return std::move(*png);
}

// The last step of both paths: the raster decoded and fitted, kept only within the budget of
// one cached picture.
Expected<ImageHolder, std::string> finish_raster(std::span<const std::uint8_t> bytes) {
    std::optional<DecodedIconSource> decoded =
        decode_icon_source(bytes, kSourceMaxWidth, kIconBoxSide);
    if (!decoded)
        return svg_refusal("Icon source is not a raster image that decodes within its limits");
    // A reference into the holder, so the holder may be moved out only after the last use of it.
    const uikit::Image& image = *decoded->holder;
    const std::optional<std::uint64_t> decoded_bytes = icon_fits_raster_budget(image);
    if (!decoded_bytes)
        return svg_refusal("Icon raster has no known decoded size");
    // The encoded bytes, a flat 64, and twice the decoded size: a 1,000-byte PNG that decodes to
    // 12,544 bytes costs 1,000 + 64 + 25,088 = 26,152. Saturating arithmetic keeps a huge size
    // from wrapping to a small cost.
    const std::uint64_t cost =
        saturating_add(saturating_add(image.bytes().size(), 64), saturating_mul(*decoded_bytes, 2));
    if (cost > kDecodeBudget)
        return svg_refusal("Icon raster exceeds the 32 MiB budget");
    return std::move(decoded->holder);
}

}  // namespace

// Once a root is found, a refusal is final and the source is not tried again as a raster. The text
// handed to locate_svg_root is a view into `source`, which must stay unchanged until the drawing
// is done.
Expected<ImageHolder, std::string> rasterize_svg_icon_checked(std::vector<std::uint8_t> source) {
    auto root = locate_svg_root(as_text(source));
    if (!root) {
        // Not an SVG this path reads (too large, not UTF-8, no root): taken for a raster.
        return finish_raster(source);
    }
    auto png = render_bounded_svg(*root);
    if (!png)
        return std::unexpected(std::move(png.error()));
    return finish_raster(*png);
}

// Does the same work but drops the reason for a refusal.
std::optional<ImageHolder> rasterize_svg_icon(std::vector<std::uint8_t> source) {
    auto icon = rasterize_svg_icon_checked(std::move(source));
    if (!icon)
        return std::nullopt;
    return std::move(*icon);
}

std::optional<DecodedIconSource> decode_icon_source(std::span<const std::uint8_t> bytes,
                                                    std::uint32_t max_width,
                                                    std::uint32_t max_height) {
    auto format = guess_raster_format(bytes);
    if (!format)
        return std::nullopt;
    const std::optional<uikit::ImageFormat> kind = holder_format(*format);
    if (!kind)
        return std::nullopt;
    // GIF and WebP can be animated, and a re-encoded PNG would hold a single frame, so their
    // original bytes are kept.
    const bool keep_bytes = *kind == uikit::ImageFormat::Gif || *kind == uikit::ImageFormat::Webp;
    if (*kind == uikit::ImageFormat::Gif) {
        const std::optional<std::uint64_t> frames = gif_decoded_bytes(bytes);
        // Testing the size alone first means the doubling cannot wrap. A GIF counted at 16,000,000
        // decoded bytes passes only while its file is at most 33,554,432 - 32,000,000 = 1,554,432
        // bytes.
        if (!frames || *frames > kDecodeBudget ||
            saturating_add(bytes.size(), *frames * 2) > kDecodeBudget) {
            return std::nullopt;
        }
    }
    // Runs for the kept formats too: it proves that the bytes decode and supplies the fitted size.
    // A limit of 0 is raised to 1, and a source smaller than the limits is not enlarged.
    auto decoded = decode_raster_fitted(
        bytes, RasterDecodeRequest{
                   kSourceDecodeAllocation, 0, std::max<std::uint32_t>(max_width, 1),
                   std::max<std::uint32_t>(max_height, 1), RasterFit::ShrinkOnly, !keep_bytes});
    if (!decoded)
        return std::nullopt;
    ImageHolder holder =
        keep_bytes
            ? make_image_holder(uikit::Image({bytes.begin(), bytes.end()}, *kind))
            : make_image_holder(uikit::Image(std::move(decoded->png), uikit::ImageFormat::Png));
    // The width and height are the fitted ones. For a kept GIF or WebP they can be smaller than
    // the pixel size of the picture in the holder.
    return DecodedIconSource{std::move(holder), static_cast<float>(decoded->width),
                             static_cast<float>(decoded->height)};
}

}  // namespace qm
