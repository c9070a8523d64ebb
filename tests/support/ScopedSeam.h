// The one way a test sets a seam of the program (a global function pointer
// that stands in for the system or for the program's own choice): for one
// scope. The seam holds the test's value from the object's construction and
// what it held before once the object goes, however the scope is left (a
// failed ASSERT, an exception), so no seam stays set for the tests after.
#pragma once

#include <type_traits>

template <class T>
class TScopedSeam {
 public:
  TScopedSeam(T& seam, std::type_identity_t<T> value) : seam_(seam), before_(seam) { seam_ = value; }
  ~TScopedSeam() { seam_ = before_; }
  TScopedSeam(const TScopedSeam&) = delete;
  TScopedSeam& operator=(const TScopedSeam&) = delete;

 private:
  T& seam_;
  const T before_;
};
