/*
 * Plain float aggregates with by-value operators for vectors, rectangles, colours and rotations.
 * Equality is exact per component, so two results that differ only by rounding compare unequal.
 * Rotations combine through the quaternion product and act on vectors through the same product,
 * which relies on unit length; nothing here normalises.
 */
#pragma once
// Small value types shared by the engine, the Parts and the Lua binding.
#include <cmath>

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector2 a, Vector2 b) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend bool operator==(Vector3 a, Vector3 b) = default;
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  static Vector3 One() { return {1, 1, 1}; }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(Rect a, Rect b) = default;
};

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(Color a, Color b) = default;
};

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  friend bool operator==(Quaternion a, Quaternion b) = default;

  static Quaternion Identity() { return {}; }
  // Euler angles in degrees, applied Z, then X, then Y (the engine's usual convention).
  static Quaternion Euler(Vector3 deg);
  Vector3 EulerAngles() const;
  // The conjugate, which equals the inverse only for a quaternion of unit length.
  Quaternion Inverse() const { return {-x, -y, -z, w}; }
  // The product turns by b first and then by a, so swapping the operands gives another rotation.
  friend Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // Wraps the vector as a quaternion with w 0 and computes q * p * inverse: 90 degrees about Y
  // takes (0, 0, 1) to (1, 0, 0).
  friend Vector3 operator*(Quaternion q, Vector3 v) {
    Quaternion p{v.x, v.y, v.z, 0};
    Quaternion r = q * p * q.Inverse();
    return {r.x, r.y, r.z};
  }
};

}  // namespace engine
