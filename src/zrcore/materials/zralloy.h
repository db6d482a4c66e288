// Built-in analytic materials: III-V alloys (AlGaAs, InGaAsP lattice-matched
// to InP, InGaAlAs), silicon, fused silica, silica-germania glass and
// congruent lithium niobate.  Wavelengths in um, temperatures in degrees
// Celsius (already substituted for the -1000 default by the caller), band
// gaps and photon energies in eV.
//
// These are the bare physical models: each returns the scalar index (or the
// principal indices) and the material layer adds its offsets and composition
// polynomials.  Models that can fail set the calling thread's error record,
// return false and leave their output untouched.
#ifndef ZRCORE_MATERIALS_ZRALLOY_H
#define ZRCORE_MATERIALS_ZRALLOY_H

#include "zrcore/platform/zrapi.h"
ZRCORE_API_BEGIN

// hc/e in eV m.
const double kZrHcOverE = 1.2398520662732015e-6;

// Photon energy (eV) at a vacuum wavelength in um; also the band gap that
// belongs to a band-gap wavelength.
double zrPhotonEnergy(double lambda);

// Adachi's f(chi) = (2 - sqrt(1 + chi) - sqrt(1 - chi)) / chi^2, with
// sqrt(1 - chi) taken as sqrt(1e-60) once 1 - chi <= 0.
double zrAdachiF(double chi);

// ---- band gaps ----
// Al fraction mx, or with mxIsBandgap the band-gap wavelength mx (um).
double zrAlGaAsEg(double mx, bool mxIsBandgap);
// As fraction y of InGaAsP lattice-matched to InP at T (Celsius); with
// mxIsBandgap the band gap of the wavelength mx, independent of T.
double zrInGaAsP1Eg(double mx, double T, bool mxIsBandgap);
// x = Al fraction / 0.48.
double zrInGaAlAs1Eg(double x);

// ---- III-V alloy indices ----
// Eg is the band gap the material's band-gap function gives for (mx, T).
// Errors: "Code error in MaterB::AlGaAsRIX()" (no real composition for the
// band gap), "Photon energy was above bandgap of AlGaAs(%.16g)" with mx.
bool zrAlGaAsIndex(double mx, double Eg, bool mxIsBandgap, double lambda, double& n);
// name fills the messages "Request of bandgap wavelength <= zero in %s(%.16g) "
// and "Photon energy was above bandgap in %s(%.16g)".
bool zrInGaAsP1Index(const char* name, double mx, double Eg, bool mxIsBandgap, double lambda, double T, double& n);
// Single effective oscillator form of the same alloy.
bool zrInGaAsP2Index(const char* name, double mx, double Eg, bool mxIsBandgap, double lambda, double T, double& n);
// As fraction found from a band gap (the smaller branch of the band-gap
// formula), at the temperature offset tau = (T + 273.15 - 300) / 10000.
double zrInGaAsPFractionFromEg(double Eg, double tau);
double zrInGaAlAs1Index(double x, double lambda);

// ---- silicon and glasses ----
double zrSilicon1Index(double lambda, double T);
double zrSilica1Index(double lambda);
// Molar GeO2 fraction x: Sellmeier coefficients interpolated linearly from
// fused silica (x = 0) to germania (x = 1).
double zrSiGeO2Index(double x, double lambda);
// The same with the thermal factor 1 + 8.3e-6 (T - 25).
double zrSiGeO2TIndex(double x, double lambda, double T);
// Loss of the glass in 1/um.
double zrSiGeO2Loss(double x, double lambda);

// ---- lithium niobate ----
// Ordinary and extraordinary index of the congruent crystal.
void zrLiNbO3Indices(double lambda, double T, double& no, double& ne);
// Orientation matrix of a standard cut (0 XCUT, 1 YCUT, 2 ZCUT), rows
// first; false (M zero) for any other code.
bool zrCrystalCutRows(int cut, double M[3][3]);
// Principal indices of the guide axes x, y, z: the crystal c-axis lies along
// row 3 of the orientation matrix (crystal axis i = sum_j M[i][j] guide
// axis j), so each axis j sees sqrt(no^2 + (ne^2 - no^2) c_j^2) with c the
// normalised third row.  A zero third row leaves every axis at no.
void zrLiNbO3Diagonal(double no, double ne, const double M[3][3], double diag[3]);

ZRCORE_API_END
#endif
