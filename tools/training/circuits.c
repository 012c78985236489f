/* Reference circuits for the two Morvane models, run at an oversampled rate.
 *
 * Each circuit is a small set of node equations integrated with the
 * trapezoidal rule; the diode equations are implicit and solved by Newton
 * iteration at every step.  The caller passes the 48 kHz input, an
 * oversampling factor and one linear-phase FIR that serves both as the
 * interpolation filter (x os gain) and as the anti-alias filter before
 * decimation.  See circuits.py for the schematics and component values.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

enum { SOFT = 0, HARD = 1 };

typedef struct {
    double h;          /* time step at the oversampled rate */
    const double* p;   /* component values, layout per circuit below */
    double u;          /* previous input voltage */
    double vc, vf, vd, vt;
    double i;          /* previous current through the gain branch */
    int maxIter, worstIter;
    long newtonFailures;
} Circuit;

static double diodePair(double v, double is, double nvt, double* deriv)
{
    double x = v / nvt;
    if (x > 80.0) x = 80.0; /* never reached in use; keeps exp finite if Newton overshoots */
    if (x < -80.0) x = -80.0;
    double e = exp(x), ei = 1.0 / e;
    *deriv = is / nvt * (e + ei);
    return is * (e - ei);
}

/* Solve v1 - v0 - h/2 (F(v0) + F(v1)) = 0 with
 * F(v) = (drive - v * g - Id(v)) / C, drive held in the closure arguments. */
static double solveNode(Circuit* c, double v0, double f0, double drive1, double g, double cap,
                        double is, double nvt)
{
    double v = v0 + c->h * f0; /* explicit Euler predictor */
    int it;
    for (it = 0; it < 100; ++it) {
        double d;
        double id = diodePair(v, is, nvt, &d);
        double f1 = (drive1 - v * g - id) / cap;
        double r = v - v0 - 0.5 * c->h * (f0 + f1);
        double dr = 1.0 + 0.5 * c->h * (g + d) / cap;
        double step = r / dr;
        if (step > 0.05) step = 0.05;    /* damped: the exponential can overshoot */
        if (step < -0.05) step = -0.05;
        v -= step;
        if (fabs(step) < 1e-12) break;
    }
    if (it > c->worstIter) c->worstIter = it;
    if (it == 100) c->newtonFailures++;
    return v;
}

/* Soft: non-inverting op-amp, feedback Rf || Cf || antiparallel diodes,
 * Rg + Cg to ground from the inverting input, then an RC tone low-pass.
 * p: Rg Cg Rf Cf Is nVt Rt Ct inScale outScale */
static double stepSoft(Circuit* c, double u1)
{
    const double* p = c->p;
    double rg = p[0], cg = p[1], rf = p[2], cf = p[3], is = p[4], nvt = p[5], rt = p[6], ct = p[7];
    double h = c->h;
    double a = h / (2.0 * rg * cg);
    double vc1 = (c->vc * (1.0 - a) + a * (c->u + u1)) / (1.0 + a);
    double i1 = (u1 - vc1) / rg;
    double d0;
    double f0 = (c->i - c->vd / rf - diodePair(c->vd, is, nvt, &d0)) / cf;
    double vd1 = solveNode(c, c->vd, f0, i1, 1.0 / rf, cf, is, nvt);
    double vo1 = u1 + vd1;
    double vo0 = c->u + c->vd;
    double b = h / (2.0 * rt * ct);
    double vt1 = (c->vt * (1.0 - b) + b * (vo0 + vo1)) / (1.0 + b);
    c->u = u1; c->vc = vc1; c->i = i1; c->vd = vd1; c->vt = vt1;
    return vt1;
}

/* Hard: non-inverting op-amp gain (Rf || Cf feedback, Rg + Cg to ground),
 * output limited to the rails, series R1 into antiparallel diodes and C1 to
 * ground, then an RC tone low-pass.
 * p: Rg Cg Rf Cf Vsat R1 C1 Is nVt Rt Ct inScale outScale */
static double stepHard(Circuit* c, double u1)
{
    const double* p = c->p;
    double rg = p[0], cg = p[1], rf = p[2], cf = p[3], vsat = p[4], r1 = p[5], c1 = p[6];
    double is = p[7], nvt = p[8], rt = p[9], ct = p[10];
    double h = c->h;
    double a = h / (2.0 * rg * cg);
    double vc1 = (c->vc * (1.0 - a) + a * (c->u + u1)) / (1.0 + a);
    double i1 = (u1 - vc1) / rg;
    double b = h / (2.0 * rf * cf);
    double vf1 = (c->vf * (1.0 - b) + h / (2.0 * cf) * (c->i + i1)) / (1.0 + b);
    double vo0 = vsat * tanh((c->u + c->vf) / vsat);
    double vo1 = vsat * tanh((u1 + vf1) / vsat);
    double d0;
    double f0 = ((vo0 - c->vd) / r1 - diodePair(c->vd, is, nvt, &d0)) / c1;
    double vd1 = solveNode(c, c->vd, f0, vo1 / r1, 1.0 / r1, c1, is, nvt);
    double t = h / (2.0 * rt * ct);
    double vt1 = (c->vt * (1.0 - t) + t * (c->vd + vd1)) / (1.0 + t);
    c->u = u1; c->vc = vc1; c->i = i1; c->vf = vf1; c->vd = vd1; c->vt = vt1;
    return vt1;
}

/* Renders n samples.  Output sample k is the circuit's response delayed by
 * the filters' combined group delay of (ntaps - 1) / os input samples; the
 * caller removes it.  stats[0] = worst Newton iteration count, stats[1] =
 * steps that did not converge. */
int render(int kind, const double* in, long n, double* out, const double* params, double fs,
           int os, const double* fir, int ntaps, long* stats)
{
    int phaseLen = (ntaps + os - 1) / os;
    double* hist = calloc((size_t)phaseLen, sizeof(double));   /* input history, newest first */
    double* ring = calloc((size_t)ntaps, sizeof(double));      /* oversampled circuit output */
    if (!hist || !ring) { free(hist); free(ring); return -1; }
    Circuit c;
    memset(&c, 0, sizeof c);
    c.h = 1.0 / (fs * os);
    c.p = params;
    double inScale = params[kind == SOFT ? 8 : 11];
    double outScale = params[kind == SOFT ? 9 : 12];
    int pos = 0;
    for (long k = 0; k < n; ++k) {
        memmove(hist + 1, hist, (size_t)(phaseLen - 1) * sizeof(double));
        hist[0] = in[k] * inScale;
        for (int ph = 0; ph < os; ++ph) {
            double u = 0.0;
            for (int j = 0; ph + os * j < ntaps; ++j) u += fir[ph + os * j] * hist[j];
            u *= os;
            double v = kind == SOFT ? stepSoft(&c, u) : stepHard(&c, u);
            ring[pos] = v;
            if (ph == 0) {
                /* decimated sample at the oversampled index of phase 0 */
                double acc = 0.0;
                int r = pos;
                for (int t = 0; t < ntaps; ++t) {
                    acc += fir[t] * ring[r];
                    r = r == 0 ? ntaps - 1 : r - 1;
                }
                out[k] = acc * outScale;
            }
            pos = pos + 1 == ntaps ? 0 : pos + 1;
        }
    }
    stats[0] = c.worstIter;
    stats[1] = c.newtonFailures;
    free(hist);
    free(ring);
    return 0;
}
