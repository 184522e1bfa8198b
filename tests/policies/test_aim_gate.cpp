/*
 * Checks the rule that turns detector scores and brightness statistics into an aim verdict. Each
 * row of evaluate_data gives six inputs with the expected valid flag and reason; Qt Test runs
 * evaluate once per row and compares the pair as one AimVerdict. Many rows sit on a threshold or
 * just beside it, so a moved limit, a < in place of <= or a reordered test fails under a row name
 * that tells which rule broke.
 */
#include "policies/aim_gate.h"

#include "support/test_registry.h"

#include <QTest>

#include <limits>

using namespace somvale;

class TestAimGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void evaluate_data() {
        QTest::addColumn<float>("face");
        QTest::addColumn<float>("person");
        QTest::addColumn<bool>("scene");
        QTest::addColumn<float>("mean");
        QTest::addColumn<float>("variance");
        QTest::addColumn<float>("edge");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<AimReason>("reason");

        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Detector hits pass even a black frame, in the order face, person, scene.
        QTest::newRow("black frame") << 0.0f << 0.0f << false << 0.0f << 0.0f << 0.0f << false
                                     << AimReason::black;
        // Person and scene would pass here too, so the reason also shows that face is tested
        // first. 0.12 itself is a hit.
        QTest::newRow("face exactly 0.12")
            << 0.12f << 0.5f << true << 0.0f << 0.0f << 0.0f << true << AimReason::face;
        QTest::newRow("face just under 0.12")
            << 0.1199f << 0.0f << false << 0.0f << 0.0f << 0.0f << false << AimReason::black;
        // A face of 0.1 is too narrow, so person decides, ahead of the scene match.
        QTest::newRow("person exactly 0.04")
            << 0.1f << 0.04f << true << 0.0f << 0.0f << 0.0f << true << AimReason::person;
        QTest::newRow("scene match") << 0.0f << 0.039f << true << 0.0f << 0.0f << 0.0f << true
                                     << AimReason::scene;
        QTest::newRow("uniform white")
            << 0.0f << 0.0f << false << 1.0f << 0.0f << 0.0f << false << AimReason::white;
        QTest::newRow("uniform grey is blur")
            << 0.0f << 0.0f << false << 0.5f << 0.0f << 0.0f << false << AimReason::blur;
        // Variance 0.001 is enough to escape both black and blur, although the mean is under 0.04
        // and the edge is 0.
        QTest::newRow("dark but varied is uncertain")
            << 0.0f << 0.0f << false << 0.03f << 0.001f << 0.0f << true << AimReason::uncertain;
        QTest::newRow("bedside at mean 0.9")
            << 0.0f << 0.0f << false << 0.9f << 0.002f << 0.02f << true << AimReason::bedside;
        // The three bounds are inclusive and must hold together: the next row meets mean and
        // variance, but its edge 0.0119 misses 0.012.
        QTest::newRow("bedside at the lower bounds")
            << 0.0f << 0.0f << false << 0.06f << 0.0018f << 0.012f << true << AimReason::bedside;
        QTest::newRow("edge just short of bedside")
            << 0.0f << 0.0f << false << 0.5f << 0.0018f << 0.0119f << true << AimReason::uncertain;
        // The edge clears 0.012, but variance 0.0001 is under 0.0018, so this is not bedside
        // either.
        QTest::newRow("mean exactly 0.93 is never white")
            << 0.0f << 0.0f << false << 0.93f << 0.0001f << 0.02f << true << AimReason::uncertain;
        QTest::newRow("mean exactly 0.04 is not black")
            << 0.0f << 0.0f << false << 0.04f << 0.0f << 0.0f << false << AimReason::blur;
        QTest::newRow("edge exactly 0.004 is blur")
            << 0.0f << 0.0f << false << 0.5f << 0.0001f << 0.004f << false << AimReason::blur;
        QTest::newRow("edge 0.0041 is uncertain")
            << 0.0f << 0.0f << false << 0.5f << 0.0001f << 0.0041f << true << AimReason::uncertain;
        // Ordered comparisons with NaN are false, so no hit and no failing limit is met, and the
        // frame stays valid.
        QTest::newRow("NaN statistics never fail a frame")
            << nan << nan << false << nan << nan << nan << true << AimReason::uncertain;
    }
    void evaluate() {
        QFETCH(float, face);
        QFETCH(float, person);
        QFETCH(bool, scene);
        QFETCH(float, mean);
        QFETCH(float, variance);
        QFETCH(float, edge);
        QFETCH(bool, valid);
        QFETCH(AimReason, reason);
        QCOMPARE(AimGate::evaluate(face, person, scene, mean, variance, edge), (AimVerdict{valid, reason}));
    }
};

SOMVALE_TEST(TestAimGate)
#include "test_aim_gate.moc"
