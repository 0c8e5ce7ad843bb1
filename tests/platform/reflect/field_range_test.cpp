// Field readers check every number against its field's type (and a declared range) before any
// cast: out of range is a field error and the field keeps its value.
#include "platform/core/world.h"
#include "platform/reflect/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace zel;

namespace {

// The starting 7 (Mode::B, which is 1) fits every type and the declared range of angle, and no
// accepted row below asks for it, so a read that silently did nothing would show up as a wrong
// value.
class Numbers : public Component {
public:
    int8_t tiny = 7;
    int count = 7;
    uint32_t mask = 7;
    int64_t big = 7;
    float speed = 7;
    double exact = 7;
    float angle = 7;
    enum class Mode : uint8_t { A, B } mode = Mode::B;
    void reset() {
        tiny = 7, count = 7, mask = 7, big = 7, speed = 7, exact = 7, angle = 7;
        mode = Mode::B;
    }
};
ZEL_COMPONENT(Numbers, "TestNumbers") {
    t.field("tiny", &Numbers::tiny);
    t.field("count", &Numbers::count);
    t.field("mask", &Numbers::mask);
    t.field("big", &Numbers::big);
    t.field("speed", &Numbers::speed);
    t.field("exact", &Numbers::exact);
    // The range is narrower than float: 180 and 0.25 fit the type and are still refused, while 179
    // is accepted because the upper bound is inclusive.
    t.field("angle", &Numbers::angle).range(0.5, 179);
    t.field("mode", &Numbers::mode);
}

// The rows hold plain numbers, so a reader that asked for a reference here would throw and fail
// the rows that expect a value.
struct NoRefs : ReadContext {
    GameObject* resolve(const nlohmann::json&) override { throw FieldError("no references here"); }
};

TEST(FieldRange, NumbersOutsideTheirTypeAreFieldErrors) {
    struct Case {
        const char* field;
        const char* json;
        double want;  // the value read; NAN: refused, and the field keeps 7 (B for the enum)
    };
    const Case cases[] = {
        {"tiny", "-128", -128},
        {"tiny", "128", NAN},
        {"tiny", "1e2", 100},
        {"tiny", "-129.0", NAN},
        {"count", "2147483647", 2147483647},
        {"count", "2147483648", NAN},
        {"count", "1e20", NAN},
        {"count", "-1e20", NAN},
        {"count", "2.5", NAN},
        {"count", "18446744073709551615", NAN},  // would wrap to -1 through a signed read
        {"mask", "4294967295", 4294967295.0},
        {"mask", "-1", NAN},
        {"mask", "4294967296", NAN},
        {"big", "9223372036854775807", 9223372036854775807.0},
        {"big", "9223372036854775808", NAN},
        {"big", "9.3e18", NAN},  // past the range as a float: the cast would be undefined
        {"big", "-9.2e18", -9.2e18},
        {"speed", "3.4e38", 3.4e38},
        {"speed", "1e300", NAN},
        {"speed", "-1e39", NAN},
        {"exact", "1e300", 1e300},
        {"angle", "179", 179},
        {"angle", "1e39", NAN},
        {"angle", "180", NAN},
        {"angle", "0.25", NAN},
        {"mode", "0", 0},
        {"mode", "256", NAN},
        {"mode", "-1", NAN},
    };
    World world;
    auto& n = world.createObject("N").AddComponent<Numbers>();
    const TypeInfo& type = *TypeRegistry::instance().find("TestNumbers");
    NoRefs ctx;
    // Widens the named field to double so that one table serves all the types. The largest int64_t
    // has no exact double and rounds to 2^63, as does the literal in the table, so the two still
    // compare equal. A name not listed falls through to mode.
    auto current = [&](const std::string& f) -> double {
        if (f == "tiny") return n.tiny;
        if (f == "count") return n.count;
        if (f == "mask") return n.mask;
        if (f == "big") return static_cast<double>(n.big);
        if (f == "speed") return n.speed;
        if (f == "exact") return n.exact;
        if (f == "angle") return n.angle;
        return static_cast<double>(n.mode);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.json);
        // The rows share one component, so without this a value accepted in one row would be the
        // starting value of the next.
        n.reset();
        const double before = current(c.field);
        bool refused = false;
        try {
            // Only FieldError counts as a refusal; another exception, such as a JSON parse error,
            // leaves the try block and fails the test.
            readField(type, static_cast<Component*>(&n), c.field, nlohmann::json::parse(c.json), ctx);
        } catch (const FieldError&) {
            refused = true;
        }
        // NAN does not compare equal even to itself, so the marker has to be tested with isnan.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(current(c.field), before);
        } else {
            EXPECT_FALSE(refused);
            // These two fields store floats, and 3.4e38 changes slightly when narrowed, so the
            // wanted value takes the same rounding before the comparison.
            const bool isFloat = std::string(c.field) == "speed" || std::string(c.field) == "angle";
            EXPECT_DOUBLE_EQ(current(c.field), isFloat ? static_cast<double>(static_cast<float>(c.want)) : c.want);
        }
    }
}

}  // namespace
