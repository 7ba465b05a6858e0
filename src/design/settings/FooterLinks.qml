import Velmo.Design

// The row of FooterLinks under a settings page: left to right, wrapping onto more lines
// when the width runs out, 16 points apart both ways; 4 points above.
Wrap {
    spacing: 16
    topPadding: 4
}
