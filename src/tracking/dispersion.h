#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>

class cls_cell;
class cls_flowmodel;
class cls_particle;

// The random-walk part of a step. The integrator calls displace() after each
// accepted step (not in a cell with a well) and passes the result on to the
// particle's dispersive move as three velocities.
class cls_dispersion {
 public:
  cls_dispersion() = default;
  virtual ~cls_dispersion() = default;
  cls_dispersion(const cls_dispersion&) = delete;
  cls_dispersion& operator=(const cls_dispersion&) = delete;

  // Adds the dispersive velocities of one step of length t > 0 (vz_disp in
  // local elevation units of the particle's cell per unit time) and returns
  // the saturated thickness of the particle's cell. Nothing in this class.
  virtual double displace(cls_flowmodel* flow_model, const cls_particle& particle, double t, double& vx_disp,
                          double& vy_disp, double& vz_disp);

  // The worker's engines, null unless the class draws deviates.
  std::unique_ptr<std::mt19937_64> particle_engine;
  std::unique_ptr<std::mt19937_64> second_term_engine;
  std::unique_ptr<std::mt19937_64> first_term_x_engine;
  std::unique_ptr<std::mt19937_64> first_term_y_engine;
  std::unique_ptr<std::mt19937_64> first_term_z_engine;
  std::unique_ptr<std::mt19937_64> second_term_x_engine;
  std::unique_ptr<std::mt19937_64> second_term_y_engine;
  std::unique_ptr<std::mt19937_64> second_term_z_engine;
};

// No dispersion.
class cls_dispersion_null : public cls_dispersion {
 public:
  double displace(cls_flowmodel* flow_model, const cls_particle& particle, double t, double& vx_disp,
                  double& vy_disp, double& vz_disp) override;
};

// Two-stage random walk: a first displacement with the dispersion of the
// velocity at the particle only predicts a point; the displacement made is
// a second, independent one with the dispersion of the velocity there.
class cls_dispersion_gsde : public cls_dispersion {
 public:
  explicit cls_dispersion_gsde(std::int32_t worker);
  double displace(cls_flowmodel* flow_model, const cls_particle& particle, double t, double& vx_disp,
                  double& vy_disp, double& vz_disp) override;
};

// An engine seeded from the characters of text followed by the decimal
// worker number, one 32-bit seed value per character.
std::unique_ptr<std::mt19937_64> seeded_engine(const std::string& text, std::int32_t worker);

// Standard normal deviates by the polar method, made in pairs from the
// 64-bit draws of the engine a request names: the first of a pair is
// returned, the second kept for the next request, whatever engine that one
// names. A fresh object has nothing kept.
class polar_normal {
 public:
  double operator()(std::mt19937_64& engine);

 private:
  bool kept_available = false;
  double kept = 0.0;
};

// Displacement per square root of time of cell c for velocity (vx, vy, vz),
// vz in local units of c, and three standard normal deviates: along the
// velocity with the longitudinal dispersivity, across it in its vertical
// plane with the vertical transverse one and horizontally across it with
// the horizontal transverse coefficient. dz is a length. 0 for a velocity
// that is zero or purely vertical.
void dispersive_displacement(const cls_cell& c, double vx, double vy, double vz, double xi1, double xi2,
                             double xi3, double& dx, double& dy, double& dz);
