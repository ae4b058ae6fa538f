// Page tests: give asynchronous queries room on a loaded machine (CI runs the three test
// layers on two cores).
import { configure } from '@testing-library/dom';

configure({ asyncUtilTimeout: 5000 });
