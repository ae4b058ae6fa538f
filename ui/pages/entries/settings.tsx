import { createRoot } from 'react-dom/client';
import '../../styles/index.css';
import { SettingsPage } from '../SettingsPage';

createRoot(document.getElementById('root')!).render(<SettingsPage />);
