/*
 * Checks that a single Reflect function is enough to reach a component's members by name. Sample
 * declares fields, a property, methods and a constant; the tests then create it in a World, look
 * members up through its TypeInfo and pass arguments as engine::Value. The first test covers
 * conversions that work, the second covers mismatches, which must surface as BindError.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"

namespace {

class Sample : public engine::Component {
  ENGINE_OBJECT(Sample, engine::Component)

 public:
  int Count = 3;
  std::vector<int> Ids;
  std::string label_;
  int Add(int a, int b) { return a + b; }
  static double Half(double x) { return x / 2; }
  static void Reflect(engine::ClassBuilder<Sample>& c) {
    c.Field("Count", &Sample::Count);
    c.Field("Ids", &Sample::Ids);
    // The setter adds angle brackets, so reading "<a>" after setting "a" proves that the call went
    // through the setter and not straight to label_.
    c.Property(
        "Label", [](Sample& s) { return s.label_; },
        [](Sample& s, std::string v) { s.label_ = "<" + v + ">"; });
    c.Method("Add", &Sample::Add);
    c.StaticMethod("Half", &Sample::Half);
    c.Constant("KEY", "value");
  }
};
ENGINE_DEFINE_TYPE(Sample, "test.Sample")

}  // namespace

TEST(Reflection, OneDeclarationDrivesFieldsMethodsAndLookupByName) {
  Sample::StaticType();
  engine::World world(std::make_shared<engine::ManualClock>());
  auto* go = world.CreateGameObject("x");
  engine::Component* c = go->AddComponent("test.Sample");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(go->GetComponent("Sample"), c);
  EXPECT_EQ(go->GetComponent("Component"), go->transform());  // first component of that kind

  const engine::TypeInfo& t = c->GetType();
  EXPECT_EQ(t.full_name(), "test.Sample");
  EXPECT_TRUE(t.IsSubclassOf(engine::Component::StaticType()));
  // The value is a double while Count is an int, so the binding converts 7.0 to 7.
  t.FindField("Count")->set(c, engine::Value(7.0));
  EXPECT_EQ(static_cast<Sample*>(c)->Count, 7);
  t.FindField("Ids")->set(c, engine::Value(engine::ValueArray{1, 2}));
  EXPECT_EQ(static_cast<Sample*>(c)->Ids, (std::vector<int>{1, 2}));
  t.FindField("Label")->set(c, engine::Value("a"));
  EXPECT_EQ(t.FindField("Label")->get(c).AsString(), "<a>");
  engine::Value args[] = {2, 40};
  // The second argument of FindMethod is the number of parameters to match.
  EXPECT_EQ(t.FindMethod("Add", 2)->call(c, args).AsInt(), 42);
  engine::Value half[] = {3.0};
  // A static method needs no object, so null is accepted here. The instance method Add refuses it
  // with a BindError in the next test.
  EXPECT_DOUBLE_EQ(t.FindMethod("Half", 1)->call(nullptr, half).AsNumber(), 1.5);
  // Inherited members are found through the base.
  EXPECT_NE(t.FindField("gameObject"), nullptr);
}

TEST(Reflection, WrongValuesAreBindErrorsNotCrashes) {
  Sample::StaticType();
  engine::World world(std::make_shared<engine::ManualClock>());
  auto* c = world.CreateGameObject("x")->AddComponent<Sample>();
  const auto& t = c->GetType();
  EXPECT_THROW(t.FindField("Count")->set(c, engine::Value("seven")), engine::BindError);
  engine::Value args[] = {1, 2};
  EXPECT_THROW(t.FindMethod("Add", 2)->call(nullptr, args), engine::BindError);
  // A component of the wrong type where a Transform is expected.
  engine::Value wrong[] = {engine::Value(static_cast<engine::Object*>(c))};
  const auto* set_parent = engine::Transform::StaticType().FindMethod("SetParent", 2);
  // The component was passed as a plain Object, so the compiler cannot see the mismatch and the
  // binding has to check the actual type at run time.
  EXPECT_THROW(set_parent->call(c->transform(), wrong), engine::BindError);
}
